// The tajwid reference of every word of the demo's Mushaf, so a tartil task keeps its tartil mode on
// the device and its words show gold and red. By default the one scripts/setup made beside the
// phoneme reference (tools/speech_model/make_references: madd rules on long vowels, ghunnah and
// tafkhim on the phonemes that carry them). With --tone-model: every word has two tones
// (world_engine.cpp), every
// tone the length class 1. Most words carry a lenient rule on their first token that the recited
// tone meets (gold); every fourth word a strict rule on a third token that no word of two has,
// judged by the length heard on the token before it, which the rule does not accept: a score of 0,
// so the word shows red, and the recap lists it. Made on the first request.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "demo_speech.h"
#include "synth_model.h"
#include "world.h"
#include "world_mushaf.h"

namespace {

constexpr int kMadRule = 1;
constexpr int kGhunnahRule = 2;

std::string tajwidReference() {
  std::string out = "{\"rules\":{\"" + std::to_string(kMadRule) +
                    "\":{\"name\":\"madd_tabii\",\"expect\":[1],\"strict\":false},\"" + std::to_string(kGhunnahRule) +
                    "\":{\"name\":\"ghunnah\",\"expect\":[2],\"strict\":true}},\"token_len\":{";
  for (int t = kSynthFirstToken; t <= kSynthLastToken; ++t)
    out += (t > kSynthFirstToken ? ",\"" : "\"") + std::to_string(t) + "\":1";
  out += "},\"words\":{";
  for (std::int64_t id = 1; id <= demo::Mushaf::kWords; ++id) {
    if (id > 1) out += ',';
    out += '"' + std::to_string(id) + "\":" +
           (id % 4 == 0 ? "[[2," + std::to_string(kGhunnahRule) + ",1]]" : "[[0," + std::to_string(kMadRule) + ",1]]");
  }
  return out + "}}";
}

}  // namespace

DEMO_WORLD_PART(tajwid, 65) {
  const bool tones = world.data.value("tone_model", false);
  auto reference = std::make_shared<std::string>();
  world.fake.on("GET", "/model/zipformer-v3/mushaf_tajwid.json", [reference, tones](const td::fake::Request&) {
    if (reference->empty()) {
      if (tones) {
        *reference = tajwidReference();
      } else {
        std::ifstream in(TD_DEMO_SPEECH_DIR "/mushaf_tajwid.json", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        *reference = bytes.str();
      }
    }
    if (reference->empty()) return td::fake::text(404, "run scripts/setup: " TD_DEMO_SPEECH_DIR " has no references");
    return td::fake::text(200, *reference, "application/json");
  });
}
