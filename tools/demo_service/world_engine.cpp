// What the on-device engine downloads: the speech model and the phoneme reference of every word of
// the demo's Mushaf. By default the model trained on espeak-ng's Arabic speech
// (tools/speech_model) with the reference that scripts/setup made from the same phonemes; with
// --tone-model the synthetic model, whose reference gives each word two of its tone tokens chosen by
// its text, so the same word always sounds the same and make_demo_wav (without --speech) writes
// tones that the engine hears as a page's words.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "demo_speech.h"
#include "synth_model.h"
#include "world.h"
#include "world_mushaf.h"

namespace {

constexpr std::size_t kSpan = kSynthLastToken - kSynthFirstToken + 1;
constexpr std::size_t kPairs = kSpan * (kSpan - 1);

// Pair c of two different tone tokens, in a mixed order (a CTC path also needs a blank between two
// equal tokens, which no tone gives, hence two different ones).
std::pair<int, int> tokenPair(std::size_t c) {
  c = (c * 97) % kPairs;  // 97 is prime to the 210 pairs
  const int first = kSynthFirstToken + static_cast<int>(c / (kSpan - 1));
  int second = kSynthFirstToken + static_cast<int>(c % (kSpan - 1));
  if (second >= first) ++second;
  return {first, second};
}

std::string_view textOf(std::string_view glyph) {
  while (!glyph.empty() && glyph.back() == ' ') glyph.remove_suffix(1);
  return glyph;
}

// Some 21,000 word texts share 210 pairs: each text takes the first pair that no other text of its
// pages has (the texts on most pages first), so on every page words of different texts sound
// different. Made on the first request, not at the service's start.
std::string phonemeReference(const demo::Mushaf& m) {
  struct Text {
    std::vector<int> pages;
    std::int64_t first = 0;
    std::size_t pair = 0;
  };
  std::unordered_map<std::string_view, std::size_t> index;
  std::vector<Text> texts;
  std::vector<std::size_t> textOfWord(demo::Mushaf::kWords + 1);
  for (int page = 1; page <= demo::Mushaf::kPages; ++page)
    for (const auto& item : m.items(page)) {
      if (!item.wordId) continue;
      auto [it, fresh] = index.emplace(textOf(item.glyph), texts.size());
      if (fresh) texts.push_back({{}, item.wordId, 0});
      Text& t = texts[it->second];
      if (t.pages.empty() || t.pages.back() != page) t.pages.push_back(page);
      textOfWord[item.wordId] = it->second;
    }
  std::vector<std::size_t> order(texts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (texts[a].pages.size() != texts[b].pages.size()) return texts[a].pages.size() > texts[b].pages.size();
    return texts[a].first < texts[b].first;
  });
  std::vector<std::bitset<kPairs>> used(demo::Mushaf::kPages + 1);
  for (std::size_t i : order) {
    std::bitset<kPairs> taken;
    for (int p : texts[i].pages) taken |= used[p];
    std::size_t c = 0;
    while (c < kPairs && taken[c]) ++c;
    if (c == kPairs) c = texts[i].first % kPairs;  // every pair taken: a clash, not a failure
    texts[i].pair = c;
    for (int p : texts[i].pages) used[p].set(c);
  }
  std::string out = "{";
  out.reserve(demo::Mushaf::kWords * 16);
  for (std::int64_t id = 1; id <= demo::Mushaf::kWords; ++id) {
    const auto [a, b] = tokenPair(texts[textOfWord[id]].pair);
    if (id > 1) out += ',';
    out += '"' + std::to_string(id) + "\":[" + std::to_string(a) + ',' + std::to_string(b) + ']';
  }
  return out + "}";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

DEMO_WORLD_PART(engine, 60) {
  const bool tones = world.data.value("tone_model", false);
  auto reference = std::make_shared<std::string>();
  world.fake.on("GET", "/model/zipformer-v3/mushaf_phonemes.json", [reference, tones](const td::fake::Request&) {
    if (reference->empty())
      *reference = tones ? phonemeReference(demo::Mushaf::get()) : readFile(TD_DEMO_SPEECH_DIR "/mushaf_phonemes.json");
    if (reference->empty()) return td::fake::text(404, "run scripts/setup: " TD_DEMO_SPEECH_DIR " has no references");
    return td::fake::text(200, *reference, "application/json");
  });

  const char* path = tones ? TD_SYNTH_MODEL_PATH : TD_SPEECH_MODEL_PATH;
  std::string bytes = readFile(path);
  if (bytes.empty()) {
    std::fprintf(stderr, "demo_service: %s missing, the model answers 404\n", path);
    return;
  }
  world.fake.serveBlob("/model/zipformer-v3/model.int8.onnx", std::move(bytes));
}
