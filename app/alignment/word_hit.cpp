/*
 * Gives observations, hits and colours a text form, and reduces a word's observations to a single
 * colour; nothing here keeps state between calls.
 */
#include "alignment/word_hit.h"

#include <charconv>

#include "core/json.h"

namespace td {

namespace {
// std::to_chars ignores the locale, so the separator is a dot everywhere: 0.5 gives 0.50.
std::string fixed2(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}
}  // namespace

std::string TajwidObs::toString() const {
  return "TajwidObs(" + rule + " " + (got ? json::intText(*got) : std::string("-")) + "/" + json::intText(expect) +
         " ok=" + (ok ? "true" : "false") + ")";
}

std::string WordHit::toString() const {
  return "WordHit(" + json::intText(wordId) + " @" + json::intText(tMs) + "ms " + fixed2(confidence) + ")";
}

std::string toString(TartilColor c) {
  switch (c) {
    case TartilColor::gold: return "TartilColor.gold";
    case TartilColor::red: return "TartilColor.red";
    case TartilColor::plain: break;
  }
  return "TartilColor.plain";
}

// With goldMin 0.8 and redMax 0.3, a strict miss scoring 0.2 gives red and one scoring 0.5 gives
// plain. A strict rule met at 0.7 also gives plain, as does a miss of a non-strict rule alone.
TartilColor tartilColorFor(const std::vector<TajwidObs>& observations, double goldMin, double redMax) {
  if (observations.empty()) return TartilColor::plain;
  bool allGood = true;
  bool hardMiss = false;
  for (const auto& o : observations) {
    if (o.ok) {
      if (o.strict && o.score < goldMin) allGood = false;
    } else {
      allGood = false;
      if (o.strict && o.score <= redMax) hardMiss = true;
    }
  }
  if (allGood) return TartilColor::gold;
  return hardMiss ? TartilColor::red : TartilColor::plain;
}

}  // namespace td
