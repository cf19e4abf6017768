// The tajwid reference of the demo pages' words, so a tartil task keeps its tartil mode on the
// device and its words show gold and red. Every word has two tones (world_engine.cpp), every tone
// the length class 1. Most words carry a lenient rule on their first token that the recited tone
// meets (gold); every fourth word a strict rule on a third token that no word of two has, judged
// by the length heard on the token before it, which the rule does not accept: a score of 0, so the
// word shows red, and the recap lists it.
#include <string>

#include "synth_model.h"
#include "world.h"

using td::fake::Json;

namespace {

constexpr int kMadRule = 1;
constexpr int kGhunnahRule = 2;

}  // namespace

DEMO_WORLD_PART(tajwid, 65) {
  Json rules = {{std::to_string(kMadRule), {{"name", "madd_tabii"}, {"expect", Json::array({1})}, {"strict", false}}},
                {std::to_string(kGhunnahRule), {{"name", "ghunnah"}, {"expect", Json::array({2})}, {"strict", true}}}};
  Json tokenLen = Json::object();
  for (int t = kSynthFirstToken; t <= kSynthLastToken; ++t) tokenLen[std::to_string(t)] = 1;
  Json words = Json::object();
  const Json layouts = world.data.value("page_layouts", Json::object());
  for (const auto& [page, layout] : layouts.items())
    for (const auto& w : layout["words"]) {
      if (!w.contains("word_id")) continue;
      const long long id = w["word_id"].get<long long>();
      words[std::to_string(id)] = id % 4 == 0 ? Json::array({Json::array({2, kGhunnahRule, 1})})
                                              : Json::array({Json::array({0, kMadRule, 1})});
    }
  const Json reference = {{"rules", rules}, {"token_len", tokenLen}, {"words", words}};
  world.fake.on("GET", "/model/zipformer-v3/mushaf_tajwid.json",
                td::fake::text(200, reference.dump(), "application/json"));
}
