// align-replay WORDS.json LOGPROBS.f32: builds the graph of WORDS.json ({"vocab": V, "words":
// [{"wordId": 7, "tokens": [3, 12]}, ...]}), steps one OnlineAligner over every frame of LOGPROBS.f32
// (frames × V little-endian float32, frame-major) in one chunk, flushes, and prints each hit as one
// JSON object per line. A bad input gives a message on stderr and exit status 1.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "alignment/align_graph.h"
#include "alignment/online_aligner.h"
#include "core/json.h"

namespace {

// Returns the exit status along with printing, so main can leave with a single return statement.
int failWith(const std::string& msg) {
  std::fprintf(stderr, "align-replay: %s\n", msg.c_str());
  return 1;
}

bool readAll(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Binary mode and a std::string that may hold zero bytes let one reader serve both the JSON text
  // and the raw floats. An empty file is read as an empty string and still counts as success.
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return failWith("usage: align-replay WORDS.json LOGPROBS.f32");
  std::string wordsText, probs;
  if (!readAll(argv[1], wordsText)) return failWith(std::string("cannot read ") + argv[1]);
  if (!readAll(argv[2], probs)) return failWith(std::string("cannot read ") + argv[2]);
  try {
    namespace json = td::json;
    const json::Json doc = json::parse(wordsText);
    json::asObject(doc, "WORDS.json");
    const std::int64_t vocab = json::req<json::Int>(doc, "vocab");
    // The blank class must be a valid column of every frame. The upper limit, 1048576, keeps the
    // later casts of vocab and of the tokens within 32 bits.
    if (vocab < td::kBlankClass + 1 || vocab > (1 << 20)) return failWith("vocab must be at least 251");
    std::vector<td::WordEntry> entries;
    const json::Json wordList = json::req<json::List>(doc, "words");
    for (const auto& w : wordList) {
      json::asObject(w, "word");
      td::WordEntry e;
      e.wordId = json::req<json::Int>(w, "wordId");
      const json::Json tokenList = json::req<json::List>(w, "tokens");
      for (const auto& t : tokenList) {
        const auto tok = json::Int::read(t, "tokens");
        // Checked while still 64 bits wide, so a huge value is refused instead of being cut down
        // to a valid-looking token.
        if (tok < 0 || tok >= vocab) return failWith("token " + json::intText(tok) + " outside the vocabulary");
        e.tokens.push_back(static_cast<std::int32_t>(tok));
      }
      entries.push_back(std::move(e));
    }
    const std::size_t rowBytes = static_cast<std::size_t>(vocab) * 4;
    // With V = 251 a frame takes 1004 bytes, so 2008 bytes make two frames and 2010 are refused.
    // An empty file passes as zero frames.
    if (probs.size() % rowBytes) return failWith("LOGPROBS.f32 is not a whole number of frames of V float32 values");

    td::CtcChunk chunk;
    chunk.vocab = static_cast<int>(vocab);
    chunk.frames = static_cast<int>(probs.size() / rowBytes);
    chunk.logits.resize(probs.size() / 4);
    for (std::size_t i = 0; i < chunk.logits.size(); ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(probs.data()) + 4 * i;
      // Building the value from bytes gives the same result on any host byte order: 00 00 80 3F
      // becomes 0x3F800000, which is 1.0. The top byte is widened first because shifting it as an
      // int could overflow.
      const std::uint32_t u = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
      std::memcpy(&chunk.logits[i], &u, 4);
    }

    td::OnlineAligner aligner(td::buildGraph(entries));
    auto hits = aligner.step(chunk);
    // Must follow the step, since it ends the stream; its hits go after those already found.
    auto rest = aligner.flush();
    hits.insert(hits.end(), rest.begin(), rest.end());
    for (const auto& h : hits) {
      json::Json line = json::Json::object();
      line["wordId"] = h.wordId;
      line["tMs"] = h.tMs;
      line["confidence"] = h.confidence;
      std::printf("%s\n", line.dump().c_str());
    }
  } catch (const std::exception& e) {
    // Hits are printed only after the flush, so an error in reading or aligning leaves stdout
    // empty.
    return failWith(e.what());
  }
  return 0;
}
