// What the on-device engine downloads: the phoneme reference of the demo pages' words and the
// synthetic speech model. A word's tokens are two of the synthetic model's tone tokens chosen by its
// text, so the same word always sounds the same; make_demo_wav writes the tones of page 1's first
// words into a WAV that the on-device engine hears as those words.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "synth_model.h"
#include "world.h"

using td::fake::Json;

namespace {

// The k-th distinct word text gets the k-th pair of different tone tokens in a mixed order, so no
// two words of the demo pages sound alike (a CTC path also needs a blank between two equal tokens,
// which no tone gives, hence two different ones).
Json tokenPair(std::size_t k) {
  const std::size_t span = kSynthLastToken - kSynthFirstToken + 1;
  const std::size_t pairs = span * (span - 1);
  const std::size_t c = (k * 97) % pairs;  // 97 is prime to the 210 pairs: every k below 210 differs
  const int first = kSynthFirstToken + static_cast<int>(c / (span - 1));
  int second = kSynthFirstToken + static_cast<int>(c % (span - 1));
  if (second >= first) ++second;
  return Json::array({first, second});
}

std::string textOf(std::string glyph) {
  while (!glyph.empty() && glyph.back() == ' ') glyph.pop_back();
  return glyph;
}

}  // namespace

DEMO_WORLD_PART(engine, 60) {
  Json tokens = Json::object();
  std::map<std::string, Json> byText;
  const Json layouts = world.data.value("page_layouts", Json::object());
  for (const auto& [page, layout] : layouts.items())
    for (const auto& w : layout["words"]) {
      if (!w.contains("word_id")) continue;
      const std::string text = textOf(w["glyph"]);
      auto it = byText.find(text);
      if (it == byText.end()) it = byText.emplace(text, tokenPair(byText.size())).first;
      tokens[std::to_string(w["word_id"].get<long long>())] = it->second;
    }
  world.fake.on("GET", "/model/zipformer-v3/mushaf_phonemes.json",
                td::fake::text(200, tokens.dump(), "application/json"));

  std::ifstream in(TD_SYNTH_MODEL_PATH, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  if (bytes.str().empty()) {
    std::fprintf(stderr, "demo_service: %s missing, the model answers 404\n", TD_SYNTH_MODEL_PATH);
    return;
  }
  world.fake.serveBlob("/model/zipformer-v3/model.int8.onnx", bytes.str());
}
