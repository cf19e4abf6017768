#include <gtest/gtest.h>

#include <cmath>

#include "aligner_fixture.h"
#include "core/errors.h"

namespace td {
namespace {

using namespace td::test;
constexpr int B = kBlankClass;

std::vector<std::pair<std::int64_t, std::int64_t>> idsAndTimes(const std::vector<WordHit>& hits) {
  std::vector<std::pair<std::int64_t, std::int64_t>> v;
  for (const auto& h : hits) v.emplace_back(h.wordId, h.tMs);
  return v;
}

TEST(Aligner, StraightReading) {
  OnlineAligner a(buildGraph({{{1, 2}, 7}, {{3}, 8}, {{4, 5}, 9}}));
  std::vector<int> f;
  repeat(f, B, 3);
  repeat(f, 1, 3);
  repeat(f, 2, 3);
  repeat(f, B, 2);
  repeat(f, 3, 4);
  repeat(f, B, 1);
  repeat(f, 4, 3);
  repeat(f, 5, 3);
  repeat(f, B, 5);
  const auto hits = stepAndFlush(a, hotFrames(f));
  EXPECT_EQ(idsAndTimes(hits), (decltype(idsAndTimes(hits)){{7, 120}, {8, 440}, {9, 640}}));
  for (const auto& h : hits) {
    EXPECT_NEAR(h.confidence, std::exp(kHot), 1e-6);
    EXPECT_FALSE(h.tajwid.has_value());
  }
}

TEST(Aligner, SkippedWordsAreNeverReported) {
  OnlineAligner a(buildGraph(singleTokenWords(5)));
  std::vector<int> f;
  repeat(f, 1, 4);
  repeat(f, B, 1);
  repeat(f, 3, 4);  // word 1 (token 2) skipped
  repeat(f, B, 1);
  repeat(f, 4, 4);
  repeat(f, B, 3);
  EXPECT_EQ(idsAndTimes(stepAndFlush(a, hotFrames(f))), (decltype(idsAndTimes({})){{100, 0}, {102, 200}, {103, 400}}));
}

TEST(Aligner, AWordIsReportedOnceEvenWhenTheReaderGoesBack) {
  OnlineAligner a(buildGraph(singleTokenWords(6)));
  std::vector<int> f;
  for (int w = 0; w < 6; ++w) {
    repeat(f, w + 1, 3);
    repeat(f, B, 1);
  }
  repeat(f, 5, 3);  // back to word 4, then word 5 again
  repeat(f, B, 1);
  repeat(f, 6, 3);
  repeat(f, B, 3);
  EXPECT_EQ(idsAndTimes(stepAndFlush(a, hotFrames(f))),
            (decltype(idsAndTimes({})){{100, 0}, {101, 160}, {102, 320}, {103, 480}, {104, 640}, {105, 800}}));
}

// CTC reads a token twice only with a blank between: one sound of a token shared by neighbouring
// words (or repeated inside one) is one token, never two.
TEST(Aligner, RepeatedTokensNeedABlankBetween) {
  struct Seg {
    int cls, frames;
  };
  struct Case {
    const char* what;
    std::vector<WordEntry> words;
    std::vector<Seg> heard;
    std::vector<std::pair<std::int64_t, std::int64_t>> want;  // word id, tMs
    std::int64_t weakWord;  // the word whose second token took a frame of another sound (0: none)
  } cases[] = {
      {"neighbours share a token, heard once: one of them",
       {{{1}, 100}, {{1}, 101}, {{2}, 102}},
       {{1, 4}, {B, 1}, {2, 4}, {B, 3}},
       {{101, 0}, {102, 200}},
       0},
      {"neighbours share a token, heard twice: both",
       {{{1}, 100}, {{1}, 101}, {{2}, 102}},
       {{1, 4}, {B, 1}, {1, 4}, {B, 1}, {2, 4}, {B, 3}},
       {{100, 0}, {101, 200}, {102, 400}},
       0},
      {"a word repeating its token, heard twice",
       {{{3}, 100}, {{1, 1}, 101}, {{2}, 102}},
       {{3, 4}, {B, 1}, {1, 4}, {B, 1}, {1, 4}, {B, 1}, {2, 4}, {B, 3}},
       {{100, 0}, {101, 200}, {102, 600}},
       0},
      {"a word repeating its token, heard once: its second token takes a frame of the blank",
       {{{3}, 100}, {{1, 1}, 101}, {{2}, 102}},
       {{3, 4}, {B, 1}, {1, 4}, {B, 1}, {2, 4}, {B, 3}},
       {{100, 0}, {101, 200}, {102, 440}},
       101},
  };
  for (const auto& c : cases) {
    OnlineAligner a(buildGraph(c.words));
    std::vector<int> f;
    for (const auto& seg : c.heard) repeat(f, seg.cls, seg.frames);
    const auto hits = stepAndFlush(a, hotFrames(f));
    EXPECT_EQ(idsAndTimes(hits), c.want) << c.what;
    for (const auto& h : hits) {
      if (h.wordId == c.weakWord)
        EXPECT_LT(h.confidence, 0.5) << c.what;
      else
        EXPECT_NEAR(h.confidence, std::exp(kHot), 1e-6) << c.what << ": word " << h.wordId;
    }
  }
}

TEST(Aligner, WhereARecitationMayStart) {
  struct Case {
    int startWord, leadingBlanks;
    std::int64_t wantMs;  // tMs of the start word's hit
  } cases[] = {{3, 0, 0}, {3, 5, 200}, {30, 0, 0}, {31, 0, 40}};
  for (const auto& c : cases) {
    OnlineAligner a(buildGraph(singleTokenWords(36)));
    std::vector<int> f;
    repeat(f, B, c.leadingBlanks);
    repeat(f, c.startWord + 1, 4);
    repeat(f, c.startWord + 2, 4);
    repeat(f, B, 3);
    const auto hits = stepAndFlush(a, hotFrames(f));
    auto it = std::find_if(hits.begin(), hits.end(), [&](const WordHit& h) { return h.wordId == 100 + c.startWord; });
    ASSERT_NE(it, hits.end()) << c.startWord;
    EXPECT_EQ(it->tMs, c.wantMs) << c.startWord << " after " << c.leadingBlanks;
    if (c.leadingBlanks == 0 && c.startWord <= 30) {
      EXPECT_EQ(hits.front().wordId, 100 + c.startWord);
    }
  }
  // On the first frame words 1..30 (and the blank before each) start with 0.5 per word skipped;
  // word 31 is out of reach.
  OnlineAligner a(buildGraph(singleTokenWords(36)));
  (void)a.step(frameOf({}, -1.0f));
  auto first = [](int w) { return 2 * w + 1; };
  EXPECT_FLOAT_EQ(a.delta()[first(3)], -1.0f - 1.5f);
  EXPECT_FLOAT_EQ(a.delta()[first(3) - 1], -1.0f - 1.5f);
  EXPECT_FLOAT_EQ(a.delta()[first(30)], -1.0f - 15.0f);
  EXPECT_EQ(a.delta()[first(31)], OnlineAligner::kUnreachable);
  EXPECT_EQ(a.delta()[first(31) - 1], OnlineAligner::kUnreachable);
}

TEST(Aligner, DecidesWithATwoSecondLag) {
  OnlineAligner a(buildGraph(singleTokenWords(2)));
  std::vector<int> f;
  repeat(f, 1, 5);
  repeat(f, 2, 5);
  repeat(f, B, 70);
  const CtcChunk all = hotFrames(f);
  for (int i = 0; i < 80; ++i) {
    CtcChunk one{std::vector<float>(all.logits.begin() + i * kV, all.logits.begin() + (i + 1) * kV), 1, kV};
    const auto hits = a.step(one);
    EXPECT_EQ(a.committed(), std::max(0, i + 1 - OnlineAligner::kLag)) << i;
    EXPECT_LE(a.undecided(), OnlineAligner::kLag);
    // Word 0 ends when frame 5 (the first of word 1) is committed, i.e. when frame 55 arrives; the
    // last word when the blank after it (frame 10) is, at frame 60: silence after the last word of
    // a page marks it without waiting for the flush.
    EXPECT_EQ(hits.size(), i == 55 || i == 60 ? 1u : 0u) << i;
    if (i == 60) EXPECT_EQ(hits.at(0).wordId, 101);
  }
  EXPECT_TRUE(a.flush().empty());
  EXPECT_EQ(a.undecided(), 0);
}

TEST(Aligner, FlushWithoutFramesReportsNothing) {
  OnlineAligner a(buildGraph(singleTokenWords(3)));
  EXPECT_TRUE(a.flush().empty());
}

// Graph of three one-token words: states 0 b, 1 t1, 2 b, 3 t2, 4 b, 5 t3, 6 b. The first frame sets
// the scores; the second frame's back-pointers show which move won.
TEST(Aligner, TieRules) {
  struct Case {
    const char* what;
    std::map<int, float> frame0;
    float other;
    int state, wantFrom;
  } cases[] = {
      {"stay before advance", {}, 0.0f, 1, 1},
      {"advance before blank skip", {{B, -0.5f}, {1, -1.0f}, {2, -5.0f}}, -10.0f, 3, 2},
      {"chain before an equal arc", {{B, -10.0f}, {1, -7.5f}, {2, -10.0f}, {3, -10.0f}}, -10.0f, 5, 3},
      {"earlier arc before an equal later one", {{B, -20.0f}, {1, -20.0f}, {2, -5.0f}, {3, -4.5f}}, -20.0f, 1, 3},
  };
  for (const auto& c : cases) {
    OnlineAligner a(buildGraph(singleTokenWords(3)));
    (void)a.step(frameOf(c.frame0, c.other));
    (void)a.step(frameOf({}, -1.0f));
    EXPECT_EQ(a.backPointer(1, c.state), c.wantFrom) << c.what;
  }
  OnlineAligner a(buildGraph(singleTokenWords(1)));
  (void)a.step(frameOf({}, -1.0f));  // blank and token equal: the lowest state wins
  EXPECT_EQ(a.argmaxDelta(), 0);
}

TEST(Aligner, LabelsOutsideTheVocabularyAreRefused) {
  for (int bad : {300, -1}) {
    OnlineAligner a(buildGraph({{{1}, 5}, {{bad}, 6}}));
    try {
      (void)a.step(hotFrames({B, B}));
      FAIL() << bad;
    } catch (const ArgumentError& e) {
      EXPECT_NE(std::string(e.what()).find(std::to_string(bad)), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("251"), std::string::npos) << e.what();
    }
    EXPECT_EQ(a.undecided(), 0);
  }
  // A chunk shorter than frames × vocab is refused too.
  OnlineAligner a(buildGraph(singleTokenWords(1)));
  CtcChunk shortChunk{std::vector<float>(kV), 2, kV};
  EXPECT_THROW((void)a.step(shortChunk), ArgumentError);
}

}  // namespace
}  // namespace td
