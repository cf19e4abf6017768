/*
 * Checks how a word's tajwid observations are reduced to one colour, and the exact text forms of
 * hits, observations and colours.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "alignment/word_hit.h"

namespace td {
namespace {

// Rule name, expected value and the empty got stay fixed, so rows differ only in ok, strict and
// score.
TajwidObs obs(bool ok, bool strict, double score) { return TajwidObs{"r", strict, 1, score, std::nullopt, ok}; }

TEST(TartilColor, Cases) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::vector<TajwidObs> o;
    TartilColor want;
  } cases[] = {
      {"none", {}, TartilColor::plain},
      {"ok non-strict score 0", {obs(true, false, 0)}, TartilColor::gold},
      {"ok strict at goldMin", {obs(true, true, 0.3)}, TartilColor::gold},
      {"ok strict below goldMin", {obs(true, true, 0.2999)}, TartilColor::plain},
      {"miss strict at redMax", {obs(false, true, 0.2)}, TartilColor::red},
      {"miss strict above redMax", {obs(false, true, 0.2001)}, TartilColor::plain},
      {"miss non-strict score 0", {obs(false, false, 0)}, TartilColor::plain},
      {"good and a hard miss", {obs(true, true, 0.9), obs(false, true, 0)}, TartilColor::red},
      {"strict miss 0.25", {obs(false, true, 0.25)}, TartilColor::plain},
      {"NaN passes goldMin", {obs(true, true, nan)}, TartilColor::gold},
      {"NaN fails redMax", {obs(false, true, nan)}, TartilColor::plain},
  };
  // Both limits are inclusive: a strict success needs 0.3 for gold, and a strict miss turns red up
  // to 0.2. Between them, as with a miss at 0.25, the word stays plain. Red outranks gold. NaN
  // makes every ordered comparison false, so rewriting a limit check in its negated form would
  // change the two NaN rows.
  for (const auto& c : cases) EXPECT_EQ(tartilColorFor(c.o, 0.3, 0.2), c.want) << c.what;
}

TEST(TextForms, HitObservationColour) {
  // Scores are rounded to two decimals, so 0.999 below prints as 1.00.
  EXPECT_EQ((WordHit{7, 120, 0.5, std::nullopt}).toString(), "WordHit(7 @120ms 0.50)");
  EXPECT_EQ((WordHit{12, 0, 0.999, std::nullopt}).toString(), "WordHit(12 @0ms 1.00)");
  // An empty got prints as a dash before the expected value.
  EXPECT_EQ((TajwidObs{"mad", true, 4, 0.7, std::nullopt, false}).toString(), "TajwidObs(mad -/4 ok=false)");
  EXPECT_EQ((TajwidObs{"ghunnah", false, 2, 0.7, 2, true}).toString(), "TajwidObs(ghunnah 2/2 ok=true)");
  EXPECT_EQ(toString(TartilColor::gold), "TartilColor.gold");
  EXPECT_EQ(toString(TartilColor::plain), "TartilColor.plain");
}

}  // namespace
}  // namespace td
