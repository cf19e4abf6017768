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
  OnlineAligner a = pathAligner(buildGraph({{{1, 2}, 7}, {{3}, 8}, {{4, 5}, 9}}));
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
  OnlineAligner a = pathAligner(buildGraph(singleTokenWords(5)));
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
    OnlineAligner a = pathAligner(buildGraph(c.words));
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
    OnlineAligner a = pathAligner(buildGraph(singleTokenWords(36)));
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
  OnlineAligner a = pathAligner(buildGraph(singleTokenWords(2)));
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

// A reader who stops inside a word, or whose word's last sounds the model did not hear, leaves the
// path in a blank inside it: that silence ends the word, 400 ms on, without waiting for the flush;
// the rest of the word said after it belongs to the word already decided.
TEST(Aligner, ASilenceInsideAWordEndsIt) {
  const AlignGraph g = buildGraph({{{1, 2, 3}, 7}, {{4}, 8}});
  std::vector<int> f;
  repeat(f, 1, 3);
  repeat(f, B, 1);
  repeat(f, 2, 3);  // token 3 not heard
  repeat(f, B, OnlineAligner::kLag + OnlineAligner::kPauseFrames + 5);
  OnlineAligner a = pathAligner(g);
  const CtcChunk all = hotFrames(f);
  int at = -1;
  for (int i = 0; i < all.frames; ++i) {
    CtcChunk one{std::vector<float>(all.logits.begin() + i * kV, all.logits.begin() + (i + 1) * kV), 1, kV};
    if (!a.step(one).empty()) at = i;
  }
  // The blanks start at frame 7: the tenth of them is committed 50 frames after it.
  EXPECT_EQ(at, 7 + OnlineAligner::kPauseFrames - 1 + OnlineAligner::kLag);
  EXPECT_TRUE(a.flush().empty());

  // The word goes on after the silence, then the next word: each reported once.
  std::vector<int> g2;
  repeat(g2, 1, 3);
  repeat(g2, B, 1);
  repeat(g2, 2, 3);
  repeat(g2, B, OnlineAligner::kPauseFrames + 2);
  repeat(g2, 3, 3);
  repeat(g2, B, 1);
  repeat(g2, 4, 3);
  repeat(g2, B, 3);
  OnlineAligner b = pathAligner(g);
  EXPECT_EQ(idsAndTimes(stepAndFlush(b, hotFrames(g2))),
            (decltype(idsAndTimes({})){{7, 0}, {8, 40 * (7 + OnlineAligner::kPauseFrames + 2 + 4)}}));
}

// A word's own evidence: enough of its tokens heard on the committed path, at a confidence at least
// the floor. Anything less (a stray frame of the best path, a word cut off by the end) is not
// reported, and does not count as reported.
TEST(Aligner, EvidenceOfAWord) {
  using Frame = OnlineAligner::OpenFrame;
  const HitEvidence rule{0.75, 0.3, 0.2, 1};
  struct Case {
    const char* what;
    HitEvidence rule;
    std::vector<int> tokens;  // the committed frames' token indexes (of the word's 4)
    double lp;                // each frame's log-probability
    bool reported;
  } cases[] = {
      {"every token, sure", rule, {0, 0, 1, 2, 3, 3}, -0.1, true},
      {"every token, under the token floor", rule, {0, 1, 2, 3}, std::log(0.25), false},
      {"one stray frame on the first token", rule, {0}, -0.1, false},
      {"three of four tokens", rule, {0, 1, 1, 2}, -0.1, true},
      {"half the tokens", rule, {0, 1}, -0.1, false},
      {"at the confidence floor", {0, 0, 0.2, 1}, {0, 1, 2, 3}, std::log(0.2) + 1e-9, true},
      {"under the confidence floor", {0, 0, 0.2, 1}, {0, 1, 2, 3}, std::log(0.2) - 1e-3, false},
  };
  for (const auto& c : cases) {
    OnlineAligner a(buildGraph({{{1, 2, 3, 4}, 7}}), std::nullopt, std::nullopt, c.rule);
    std::vector<Frame> open;
    for (std::size_t i = 0; i < c.tokens.size(); ++i)
      open.push_back(Frame{-1, static_cast<std::int64_t>(i), c.tokens[i] + 1, c.lp, c.tokens[i]});
    a.setOpenForTest(0, open);
    EXPECT_EQ(a.flush().size(), c.reported ? 1u : 0u) << c.what;
  }

  // A word without the evidence does not count as reported: read properly on a later visit, it is
  // reported then. Said without its second token, word 7 gives it one of its first token's frames
  // (at the cold score) before the reader goes on, goes back and says word 7 again.
  OnlineAligner a(buildGraph({{{1, 2}, 7}, {{3}, 8}, {{4}, 9}}), std::nullopt, std::nullopt,
                  HitEvidence{1.0, 0.0, 0.15, 1});
  std::vector<int> f;
  for (int c : {1, 1, 1, 3, 3, 3, B, 1, 1, 1, 2, 2, 2, B, 4, 4, 4, B, B, B}) f.push_back(c);
  const auto hits = stepAndFlush(a, hotFrames(f));
  ASSERT_LT(std::exp((2 * kHot + kCold) / 3), 0.15);
  EXPECT_EQ(idsAndTimes(hits), (decltype(idsAndTimes({})){{8, 120}, {7, 280}, {9, 560}}));
}

// The page's evidence: a word is one of a row of words that the path took one after another in the
// page's order. A recitation of another page meets the page's words one or two at a time.
TEST(Aligner, EvidenceOfTheRow) {
  const int K = HitEvidence{}.row;
  ASSERT_GE(K, 2);
  ASSERT_EQ(HitEvidence{}.gap, 1);
  // Single-token words 0..19 (ids 100..119); `said` the word positions in the order recited.
  auto recite = [](const std::vector<int>& said) {
    std::vector<int> f;
    for (int w : said) {
      repeat(f, w + 1, 3);
      repeat(f, B, 1);
    }
    repeat(f, B, 3);
    return f;
  };
  auto run = [](const std::vector<int>& from, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(from.empty() ? i : from.back() + 1 + i);
    return v;
  };
  auto ids = [](const std::vector<int>& positions) {
    std::vector<std::int64_t> v;
    for (int p : positions) v.push_back(100 + p);
    return v;
  };
  auto concat = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<int> shortRow = run({}, K - 1);  // 0 .. K-2
  const std::vector<int> later = [&] {               // K+3 .. 2K+2
    std::vector<int> v;
    for (int i = 0; i < K; ++i) v.push_back(K + 3 + i);
    return v;
  }();
  const std::vector<int> verse = run({}, K + 1);  // 0 .. K
  std::vector<int> again = run({0}, K);           // 1 .. K again, then K + 1
  again.push_back(K + 1);
  struct Case {
    const char* what;
    std::vector<int> said;
    std::vector<std::int64_t> want;
  } cases[] = {
      {"read in order", run({}, K + 2), ids(run({}, K + 2))},
      {"a row one word short", shortRow, {}},
      {"a short row, a jump, a row", concat(shortRow, later), ids(later)},
      {"a short row is reported once read in a row", concat(concat(shortRow, later), run({}, K)),
       ids(concat(later, run({}, K)))},
      {"a repeated verse leads back into new words at once", concat(verse, again), ids(run({}, K + 2))},
      {"a word not heard inside a row", concat({0}, run({1}, K - 1)), ids(concat({0}, run({1}, K - 1)))},
      {"two words not heard in a row end it", concat({0}, run({2}, K - 1)), {}},
  };
  for (const auto& c : cases) {
    OnlineAligner a(buildGraph(singleTokenWords(20)));
    std::vector<std::int64_t> got;
    for (const auto& h : stepAndFlush(a, hotFrames(recite(c.said)))) got.push_back(h.wordId);
    EXPECT_EQ(got, c.want) << c.what;
  }

  // Read in order, the first K - 1 words come out with the K-th, and every later word on its own.
  OnlineAligner a(buildGraph(singleTokenWords(20)));
  std::vector<int> said = recite(run({}, K + 2));
  repeat(said, B, OnlineAligner::kLag + 10);  // every word decided before the flush
  const CtcChunk all = hotFrames(said);
  std::vector<int> arrivals;
  for (int i = 0; i < all.frames; ++i) {
    CtcChunk one{std::vector<float>(all.logits.begin() + i * kV, all.logits.begin() + (i + 1) * kV), 1, kV};
    for (std::size_t n = a.step(one).size(); n > 0; --n) arrivals.push_back(i);
  }
  for (std::size_t n = a.flush().size(); n > 0; --n) arrivals.push_back(all.frames);
  ASSERT_EQ(arrivals.size(), static_cast<std::size_t>(K + 2));
  for (int w = 1; w < K; ++w) EXPECT_EQ(arrivals[w], arrivals[0]) << w;
  EXPECT_GT(arrivals[K], arrivals[K - 1]);
  EXPECT_GT(arrivals[K + 1], arrivals[K]);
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
