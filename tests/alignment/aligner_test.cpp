#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "aligner_fixture.h"
#include "alignment/page_aligners.h"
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

// A word's own evidence: a token heard, enough of its tokens heard on the committed path, at a
// confidence at least the floor. Anything less (a stray frame of the best path, a word cut off by
// the end) is not reported, and does not count as reported.
TEST(Aligner, EvidenceOfAWord) {
  using Frame = OnlineAligner::OpenFrame;
  // The word alone: no row, nothing else asked.
  auto alone = [](double share, double floor, double confidence) {
    return HitEvidence{.tokenShare = share,
                       .tokenFloor = floor,
                       .confidence = confidence,
                       .row = 1,
                       .distinct = 0,
                       .ahead = false,
                       .distinctConfidence = 0};
  };
  const HitEvidence rule = alone(0.75, 0.3, 0.2);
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
      {"at the confidence floor", alone(0, 0, 0.2), {0, 1, 2, 3}, std::log(0.2) + 1e-9, true},
      {"under the confidence floor", alone(0, 0, 0.2), {0, 1, 2, 3}, std::log(0.2) - 1e-3, false},
      {"no token heard at the floor, whatever the share asked", alone(0, 0.3, 0), {0, 1, 2, 3}, std::log(0.29), false},
      {"one token heard at the floor", alone(0, 0.3, 0), {0}, std::log(0.3) + 1e-9, true},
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
  OnlineAligner a(buildGraph({{{1, 2}, 7}, {{3}, 8}, {{4}, 9}}), std::nullopt, std::nullopt, alone(1.0, 0.0, 0.15));
  std::vector<int> f;
  for (int c : {1, 1, 1, 3, 3, 3, B, 1, 1, 1, 2, 2, 2, B, 4, 4, 4, B, B, B}) f.push_back(c);
  const auto hits = stepAndFlush(a, hotFrames(f));
  ASSERT_LT(std::exp((2 * kHot + kCold) / 3), 0.15);
  EXPECT_EQ(idsAndTimes(hits), (decltype(idsAndTimes({})){{8, 120}, {7, 280}, {9, 560}}));
}

// A word is reported only once its sound has been heard. In a long pause the best path gives the
// next word a frame of a faint sound; that word is not decided then, and when the reader says it
// after the pause it is reported with the time of its sound.
TEST(Aligner, AWordIsReportedOnlyOnceItsSoundWasHeard) {
  const AlignGraph g = buildGraph({{{1}, 7}, {{2, 3}, 8}, {{4}, 9}});
  CtcChunk c = hotFrames({});
  auto add = [&](const CtcChunk& more) {
    c.logits.insert(c.logits.end(), more.logits.begin(), more.logits.end());
    c.frames += more.frames;
  };
  std::vector<int> before;
  repeat(before, 1, 3);
  repeat(before, B, 1);
  add(hotFrames(before));
  add(frameOf({{2, std::log(0.1f)}, {B, std::log(0.05f)}}, kCold));  // a faint sound
  const int resumeAt = c.frames + OnlineAligner::kPauseFrames + 40;
  std::vector<int> after;
  repeat(after, B, OnlineAligner::kPauseFrames + 40);  // 2 s of silence
  repeat(after, 2, 3);
  repeat(after, 3, 3);
  repeat(after, B, 1);
  repeat(after, 4, 3);
  repeat(after, B, 3);
  add(hotFrames(after));
  // Word by word, as the rule of one word asks (the row's rule is another test's).
  const HitEvidence oneWord{.row = 1, .distinct = 0, .ahead = false};
  OnlineAligner a(g, std::nullopt, std::nullopt, oneWord);
  const auto hits = stepAndFlush(a, c);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[1].wordId, 8);
  EXPECT_GE(hits[1].tMs, 40 * resumeAt);
  EXPECT_GT(hits[1].confidence, 0.5);

  // Without a floor the faint frame reported the word during the pause, and its sound was dropped.
  HitEvidence anySound = oneWord;
  anySound.tokenFloor = 0;
  OnlineAligner b(g, std::nullopt, std::nullopt, anySound);
  const auto old = stepAndFlush(b, c);
  ASSERT_GE(old.size(), 2u);
  EXPECT_EQ(old[1].wordId, 8);
  EXPECT_LT(old[1].tMs, 40 * resumeAt);
}

// The page of the row's tests: single-token words 0..19 (ids 100..119). Another page (ids
// 200..206) holds the phrase of words 3..7, between words of its own.
struct RowPage {
  std::vector<WordEntry> page = singleTokenWords(20);
  MushafTokens mushaf = [this] {
    MushafTokens m;
    for (const auto& e : page) m.words[e.wordId] = e.tokens;
    const std::vector<std::vector<std::int32_t>> other = {{40}, {4}, {5}, {6}, {7}, {8}, {41}};
    for (std::size_t i = 0; i < other.size(); ++i) m.words[200 + static_cast<std::int64_t>(i)] = other[i];
    return m;
  }();
  PhraseIndex index{mushaf};

  OnlineAligner aligner(const HitEvidence& e) const {
    std::vector<std::int64_t> ids;
    for (const auto& w : page) ids.push_back(w.wordId);
    return OnlineAligner(buildGraph(page), std::nullopt, std::nullopt, e, index.forPage(ids));
  }
  // `said` the word positions in the order recited, each word three frames and a blank.
  static std::vector<int> recite(const std::vector<int>& said) {
    std::vector<int> f;
    for (int w : said) {
      repeat(f, w + 1, 3);
      repeat(f, B, 1);
    }
    repeat(f, B, 3);
    return f;
  }
  static std::vector<int> run(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
  }
  static std::vector<std::int64_t> ids(const std::vector<int>& positions) {
    std::vector<std::int64_t> v;
    for (int p : positions) v.push_back(100 + p);
    return v;
  }
  static std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

// The page's evidence: a word is one of a row of words that the path took one after another in the
// page's order, and the row holds words that stand nowhere else in the Mushaf. A recitation of
// another page meets the page's words one or two at a time, or along a phrase both pages hold.
TEST(Aligner, EvidenceOfTheRow) {
  const HitEvidence rule{};
  ASSERT_EQ(rule.row, 2);
  ASSERT_EQ(rule.distinct, 2);
  ASSERT_EQ(rule.gap, 1);
  const RowPage p;
  const auto recite = RowPage::recite;
  const auto run = RowPage::run;
  const auto ids = RowPage::ids;
  const auto concat = RowPage::concat;
  struct Case {
    const char* what;
    std::vector<int> said;
    std::vector<std::int64_t> want;
  } cases[] = {
      {"read in order", run(0, 11), ids(run(0, 11))},
      {"the phrase another page holds, alone", run(3, 7), {}},
      {"the phrase and one word more", run(3, 8), {}},
      {"the phrase, then words that stand nowhere else", run(3, 10), ids(run(3, 10))},
      {"two words that stand nowhere else", run(12, 13), ids(run(12, 13))},
      {"one word", {15}, {}},
      {"a word not heard inside a row", {10, 12, 13}, ids({10, 12, 13})},
      {"two words not heard in a row end it", {10, 13, 16}, {}},
      {"a jump, then a row", concat({15}, run(9, 10)), ids(run(9, 10))},
      {"a repeated verse leads back into new words at once", concat(run(10, 13), run(10, 14)), ids(run(10, 14))},
  };
  for (const auto& c : cases) {
    OnlineAligner a = p.aligner(rule);
    std::vector<std::int64_t> got;
    for (const auto& h : stepAndFlush(a, hotFrames(recite(c.said)))) got.push_back(h.wordId);
    EXPECT_EQ(got, c.want) << c.what;
  }

  // A start that stands nowhere else marks at once: the row goes on along the frames the lag has not
  // decided, so the first word is reported when it is decided. Without looking ahead it waits for
  // the second word; a row of five waits for the fifth.
  auto arrivals = [&](const HitEvidence& e) {
    OnlineAligner a = p.aligner(e);
    std::vector<int> said = recite(run(10, 16));
    repeat(said, B, OnlineAligner::kLag + 10);  // every word decided before the flush
    const CtcChunk all = hotFrames(said);
    std::vector<int> at;
    for (int i = 0; i < all.frames; ++i) {
      CtcChunk one{std::vector<float>(all.logits.begin() + i * kV, all.logits.begin() + (i + 1) * kV), 1, kV};
      for (std::size_t n = a.step(one).size(); n > 0; --n) at.push_back(i);
    }
    EXPECT_TRUE(a.flush().empty());
    return at;
  };
  // Word 10 is decided when the blank after it (frame 3) is committed, 50 frames on.
  const int decided = 3 + OnlineAligner::kLag;
  const auto soon = arrivals(rule);
  ASSERT_EQ(soon.size(), 7u);
  for (int w = 0; w < 7; ++w) EXPECT_EQ(soon[w], decided + 4 * w) << w;
  HitEvidence committedOnly = rule;
  committedOnly.ahead = false;
  EXPECT_EQ(arrivals(committedOnly).front(), decided + 4);
  const HitEvidence rowOfFive{.row = 5, .distinct = 0, .ahead = false};
  EXPECT_EQ(arrivals(rowOfFive).front(), decided + 4 * 4);
}

// A word of one or two phonemes stands nowhere else only by the letter ("ma", "la"): another page's
// speech has its sounds anywhere, so such words are no evidence of the page however well they were
// heard; in a row that has evidence they are marked as any word is. Where no word of the reference
// is longer, every word counts (the fixture above).
TEST(Aligner, WordsTooShortForASlipAreNoEvidence) {
  // Words 0 and 1 (three tokens each) stand on another page too; 2 and 3 (one token) and 4 and 5
  // (three tokens) nowhere else.
  const std::vector<WordEntry> page = {{{1, 2, 3}, 300}, {{4, 5, 6}, 301},   {{7}, 302},
                                       {{8}, 303},       {{9, 10, 11}, 304}, {{12, 13, 14}, 305}};
  MushafTokens mushaf;
  for (const auto& e : page) mushaf.words[e.wordId] = e.tokens;
  mushaf.words[400] = {30};
  mushaf.words[401] = {1, 2, 3};
  mushaf.words[402] = {4, 5, 6};
  mushaf.words[403] = {31};
  const PhraseIndex index(mushaf);
  std::vector<std::int64_t> pageIds;
  for (const auto& e : page) pageIds.push_back(e.wordId);
  auto recite = [&](const std::vector<int>& said) {
    std::vector<int> f;
    for (int w : said) {
      for (int t : page[static_cast<std::size_t>(w)].tokens) repeat(f, t, 2);
      repeat(f, B, 1);
    }
    repeat(f, B, 3);
    return f;
  };
  HitEvidence anyLength;
  anyLength.distinctTokens = 0;
  ASSERT_EQ(HitEvidence{}.distinctTokens, PhraseIndex::kSlipMinTokens);
  struct Case {
    const char* what;
    HitEvidence rule;
    std::vector<int> said;
    std::vector<std::int64_t> want;
  } cases[] = {
      {"the shared phrase, then two short words", {}, {0, 1, 2, 3}, {}},
      {"the same, any length counting", anyLength, {0, 1, 2, 3}, {300, 301, 302, 303}},
      {"two short words, then two long ones", {}, {2, 3, 4, 5}, {302, 303, 304, 305}},
      {"two short words alone", {}, {2, 3}, {}},
  };
  for (const auto& c : cases) {
    OnlineAligner a(buildGraph(page), std::nullopt, std::nullopt, c.rule, index.forPage(pageIds));
    std::vector<std::int64_t> got;
    for (const auto& h : stepAndFlush(a, hotFrames(recite(c.said)))) got.push_back(h.wordId);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

// A hall or a telephone band lowers every posterior of a session: a word that stands nowhere else
// counts as heard well against what the session's channel gives the model's best phonemes, not
// against a fixed probability. On a clear channel a word heard dimly still counts for nothing.
TEST(Aligner, AChannelThatLowersEveryPosteriorLowersTheBarWithIt) {
  const RowPage p;
  // Tokens of the words in `dim` at probability `low`, every other frame's class at kHot.
  auto frames = [](const std::vector<int>& said, const std::set<int>& dim, double low) {
    const std::vector<int> cls = RowPage::recite(said);
    CtcChunk c = hotFrames(cls);
    for (std::size_t i = 0; i < cls.size(); ++i)
      if (cls[i] != B && dim.count(cls[i] - 1)) c.logits[i * kV + cls[i]] = static_cast<float>(std::log(low));
    return c;
  };
  const HitEvidence absolute{.tokenFloor = 0.1, .distinctConfidence = 0.3, .distinctRelative = 0};
  const HitEvidence relative{.tokenFloor = 0.1, .distinctConfidence = 0, .distinctRelative = 0.5};
  std::set<int> all;
  for (int w = 0; w < 20; ++w) all.insert(w);
  const auto run = RowPage::run;
  struct Case {
    const char* what;
    HitEvidence rule;
    std::vector<int> said;
    std::set<int> dim;
    std::vector<std::int64_t> want;
  } cases[] = {
      {"a dim channel, a fixed floor", absolute, run(0, 11), all, {}},
      {"a dim channel, against the channel", relative, run(0, 11), all, RowPage::ids(run(0, 11))},
      // Words 12..15 heard clearly first; then the phrase another page holds, clear, and the words
      // after it that stand nowhere else, dim.
      {"a clear channel, dim words",
       relative,
       RowPage::concat(run(12, 15), run(3, 10)),
       {8, 9, 10},
       RowPage::ids(run(12, 15))},
      {"a clear channel, dim words, no floor",
       HitEvidence{.tokenFloor = 0.1, .distinctConfidence = 0, .distinctRelative = 0},
       RowPage::concat(run(12, 15), run(3, 10)),
       {8, 9, 10},
       RowPage::ids(RowPage::concat(run(12, 15), run(3, 10)))},
  };
  for (const auto& c : cases) {
    OnlineAligner a = p.aligner(c.rule);
    std::vector<std::int64_t> got;
    for (const auto& h : stepAndFlush(a, frames(c.said, c.dim, 0.2))) got.push_back(h.wordId);
    EXPECT_EQ(got, c.want) << c.what;
  }

  // The channel is what the model gives its best phoneme where a phoneme wins over the blank,
  // after a prior of a clear one; a new page's aligner goes on from it.
  OnlineAligner dim = p.aligner(relative);
  stepAndFlush(dim, frames(run(0, 19), all, 0.2));
  const int heard = 20 * 3;
  const double want = std::exp(
      (OnlineAligner::kChannelPriorFrames * std::log(OnlineAligner::kChannelPrior) + heard * std::log(0.2)) /
      (OnlineAligner::kChannelPriorFrames + heard));
  EXPECT_NEAR(dim.channel(), want, 1e-6);
  OnlineAligner next = p.aligner(relative);
  EXPECT_NEAR(next.channel(), OnlineAligner::kChannelPrior, 1e-9);
  next.continueChannel(dim);
  EXPECT_NEAR(next.channel(), want, 1e-6);
}

// A turn hands the page's aligner on: it hears the audio up to the turn and a little more, then
// reports what it holds (its last words, still within the lag at the turn). The new page's aligner
// counts its time from the turn.
TEST(PageAligners, ATurnKeepsTheWordsSaidBeforeIt) {
  const auto first = singleTokenWords(5);  // ids 100..104, tokens 1..5
  const std::vector<WordEntry> second = {{{6}, 200}, {{7}, 201}, {{8}, 202}};
  std::vector<int> before, after;
  for (int w = 0; w < 5; ++w) {
    repeat(before, w + 1, 3);
    repeat(before, B, 1);
  }
  repeat(before, B, 7);  // the turn, 0.3 s after the last word
  repeat(after, B, 18);
  for (int t : {6, 7, 8}) {
    repeat(after, t, 3);
    repeat(after, B, 1);
  }
  repeat(after, B, 60);
  const int turnFrame = static_cast<int>(before.size());
  auto aligner = [](std::vector<WordEntry> words) { return std::make_unique<OnlineAligner>(buildGraph(words)); };

  // Everything said before the turn is still undecided then.
  OnlineAligner alone(buildGraph(first));
  EXPECT_TRUE(alone.step(hotFrames(before)).empty());

  PageAligners pages;
  EXPECT_TRUE(pages.turn(aligner(first), 0).empty());
  std::vector<WordHit> hits = pages.step(hotFrames(before));
  EXPECT_TRUE(hits.empty());
  EXPECT_TRUE(pages.turn(aligner(second), turnFrame).empty());  // the old page still listens
  EXPECT_TRUE(pages.turning());
  const CtcChunk rest = hotFrames(after);
  for (int i = 0; i < rest.frames; i += 12) {
    const int n = std::min(12, rest.frames - i);
    CtcChunk part{std::vector<float>(rest.logits.begin() + i * kV, rest.logits.begin() + (i + n) * kV), n, kV};
    for (auto& h : pages.step(part)) hits.push_back(h);
    if (i + n >= PageAligners::kTurnFrames) EXPECT_FALSE(pages.turning()) << i;
  }
  for (auto& h : pages.flush()) hits.push_back(h);
  EXPECT_EQ(idsAndTimes(hits),
            (decltype(idsAndTimes(
                {})){{100, 0}, {101, 160}, {102, 320}, {103, 480}, {104, 640}, {200, 720}, {201, 880}, {202, 1040}}));

  // A second turn while the first page still listens: that page reports what it holds at once.
  PageAligners quick;
  (void)quick.turn(aligner(first), 0);
  (void)quick.step(hotFrames(before));
  (void)quick.turn(aligner(second), turnFrame);
  EXPECT_EQ(quick.turn(aligner(first), turnFrame + 2).size(), 5u);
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
