/*
 * Tests how OnlineAligner judges tajwid rules, first on hand-made frames and then through a whole
 * alignment. The direct tests place frames in an open word with setOpenForTest and read the
 * verdict from scoreTajwid, so no decoding is involved. The last test steps log-probabilities
 * through the aligner and reads the same kind of observation from the hit.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "aligner_fixture.h"

namespace td {
namespace {

using namespace td::test;
using Frame = OnlineAligner::OpenFrame;

// The final 4 is the expected length that gets reported; it does not decide ok. A row below
// accepts {6}, hears 6 and is ok although 4 is expected.
TajwidSpec lengthRule(int tokIdx, std::vector<int> accepted, bool strict = true) {
  return TajwidSpec{tokIdx, "mad", std::make_shared<std::vector<int>>(std::move(accepted)), strict, 4};
}
// With an empty accepted list the rule compares classes instead of lengths: the token's most
// frequent top class must be its own.
TajwidSpec identityRule(int tokIdx) {
  return TajwidSpec{tokIdx, "makhraj", std::make_shared<std::vector<int>>(), true, 0};
}

// An aligner over one word of four tokens (classes 10, 11, 12, 13) whose word 0 has `specs`.
OnlineAligner scorer(std::vector<TajwidSpec> specs, TokenLenTable lens) {
  // Specs are keyed by word position, so only word 0 has rules to judge.
  TajwidByPosition by;
  by[0] = std::make_shared<std::vector<TajwidSpec>>(std::move(specs));
  return OnlineAligner(buildGraph({{{10, 11, 12, 13}, 1}}), by, lens);
}

// Committed frames of token `tokIdx` (class 10 + tokIdx) with the given top classes and lp.
std::vector<Frame> frames(int tokIdx, std::vector<int> argmax, double lp = -0.5) {
  std::vector<Frame> f;
  // The token's own class is 10 + tokIdx, matching the graph in scorer; `a` is the class that was
  // actually loudest, which may differ.
  for (int a : argmax) f.push_back(Frame{a, 0, 10 + tokIdx, lp, tokIdx});
  return f;
}
std::vector<Frame> operator+(std::vector<Frame> a, const std::vector<Frame>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* what;
  TajwidSpec spec;
  std::vector<Frame> open;
  bool observed;
  std::optional<int> got;
  bool ok;
  double score;
};

TEST(Tajwid, ObservationTable) {
  // A length is looked up from the majority top class: 20, 20, 21 gives class 20 and so length 2,
  // while 21, 21, 20 gives class 21, which has no length, so got stays empty and ok is false. A
  // token without frames is judged by a neighbour: one frame there yields no observation, two
  // yield one with score 0.
  const TokenLenTable lens{{20, 2}, {22, 6}};  // class 20 has length class 2, class 22 length 6; 21 none
  const double e05 = std::exp(-0.5);
  const Case cases[] = {
      {"length rule met", lengthRule(1, {2, 4}), frames(1, {20, 20, 21}), true, 2, true, e05},
      {"length rule, top class without a length", lengthRule(1, {2, 4}), frames(1, {21, 21, 20}), true, std::nullopt,
       false, e05},
      {"identity t x t", identityRule(1), frames(1, {11, 30, 11}), true, std::nullopt, true, e05},
      {"identity t x x", identityRule(1), frames(1, {11, 30, 30}), true, std::nullopt, false, e05},
      {"identity t x: the first wins", identityRule(1), frames(1, {11, 30}), true, std::nullopt, true, e05},
      {"missing token, not heard enough", lengthRule(3, {2}), frames(0, {20}) + frames(1, {20}) + frames(2, {20}),
       false, std::nullopt, false, 0},
      {"missing token judged by the one before", lengthRule(3, {6}),
       frames(0, {20}) + frames(1, {20}) + frames(2, {22, 22}), true, 6, true, 0},
      {"missing token judged by the one after", lengthRule(1, {2}), frames(0, {21}) + frames(2, {20, 20}), true, 2,
       true, 0},
      {"missing token, identity rule never ok", identityRule(3),
       frames(0, {20}) + frames(1, {20}) + frames(2, {22, 22}), true, 6, false, 0},
  };
  for (const auto& c : cases) {
    OnlineAligner a = scorer({c.spec}, lens);
    a.setOpenForTest(0, c.open);
    const auto obs = a.scoreTajwid();
    ASSERT_EQ(obs.has_value(), c.observed) << c.what;
    // The assertion above has already matched this absence to the row, and there is nothing
    // further to compare.
    if (!obs) continue;
    ASSERT_EQ(obs->size(), 1u) << c.what;
    const TajwidObs& o = obs->front();
    EXPECT_EQ(o.got, c.got) << c.what;
    EXPECT_EQ(o.ok, c.ok) << c.what;
    EXPECT_NEAR(o.score, c.score, 1e-12) << c.what;
    EXPECT_EQ(o.rule, c.spec.name);
    EXPECT_EQ(o.expect, c.spec.expect);
  }
}

TEST(Tajwid, NoSpecsNoObservations) {
  OnlineAligner plain(buildGraph({{{10}, 1}}));
  plain.setOpenForTest(0, frames(0, {-1, -1}));
  EXPECT_FALSE(plain.scoreTajwid().has_value());
  // The rule sits on word 0 but word 1 is open, so the result is empty rather than a list of
  // failures.
  OnlineAligner otherWord = scorer({lengthRule(0, {2})}, {});
  otherWord.setOpenForTest(1, frames(0, {10, 10}));
  EXPECT_FALSE(otherWord.scoreTajwid().has_value());
}

TEST(Tajwid, Majority) {
  // Two votes each: the tie goes to 5, which appears first.
  EXPECT_EQ(OnlineAligner::majority({5, 7, 7, 5}), 5);
  EXPECT_EQ(OnlineAligner::majority({3}), 3);
  EXPECT_EQ(OnlineAligner::majority({1, 2, 2}), 2);
}

TEST(Tajwid, ReachesTheHitThroughTheAligner) {
  // Word [1, 2] with a length rule on its second token; class 2 has length class 2.
  TajwidByPosition by;
  by[0] = std::make_shared<std::vector<TajwidSpec>>(std::vector<TajwidSpec>{lengthRule(1, {2})});
  OnlineAligner a(buildGraph({{{1, 2}, 9}}), by, TokenLenTable{{2, 2}}, HitEvidence::anyFrame());
  std::vector<int> f;
  repeat(f, 1, 2);
  repeat(f, 2, 3);
  repeat(f, kBlankClass, 2);
  const auto hits = stepAndFlush(a, hotFrames(f));
  ASSERT_EQ(hits.size(), 1u);
  ASSERT_TRUE(hits[0].tajwid.has_value());
  ASSERT_EQ(hits[0].tajwid->size(), 1u);
  EXPECT_EQ(hits[0].tajwid->front().toString(), "TajwidObs(mad 2/4 ok=true)");
  // The frames of token 2 all carry kHot, so their score is exp(kHot); the tolerance is wider than
  // in the table.
  EXPECT_NEAR(hits[0].tajwid->front().score, std::exp(kHot), 1e-6);
}

}  // namespace
}  // namespace td
