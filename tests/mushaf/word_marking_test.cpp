// Word marking: the gap filling around heard words and the tajwid colours of tartil mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "core/log.h"
#include "mushaf/word_marking.h"

namespace td {
namespace {

// Feeds heard words to WordMarking on a small page and checks which words become heard, inferred
// and covered, and which turn gold or red from their tajwid results. The tables write words as
// positions 0 to 39; this helper turns a position into an id and positions() turns ids back, so
// position 7 is word 107. Each table case starts from a fresh marking, because the first hit only
// arms the gap filling and that state carries over to later hits.
WordId at(int position) { return 100 + position; }

// A page of 40 words, 100..139, handed over out of order.
WordMarking pageOf40() {
  WordMarking m(true, 0.3, 0.2);
  std::vector<WordId> ids(40);
  std::iota(ids.begin(), ids.end(), 100);
  std::reverse(ids.begin(), ids.end());
  m.setPageOrder(ids);
  return m;
}

// Without a second argument the hit carries nullopt, which is distinct from an empty list of
// observations; the tajwid tests try both.
WordHit hit(WordId id, std::optional<std::vector<TajwidObs>> tajwid = std::nullopt) {
  return WordHit{id, 0, 0.9, std::move(tajwid)};
}

std::set<int> positions(const WordIdSet& ids) {
  std::set<int> out;
  for (auto id : ids) out.insert(static_cast<int>(id - 100));
  return out;
}

TEST(WordMarkingFill, Table) {
  struct Case {
    const char* name;
    std::vector<int> preloaded;
    std::vector<int> readerOnly;
    std::vector<int> hits;  // positions, in order
    // Positions filled in without being heard. Heard words, preloaded words and another reader's
    // words stay out of this set.
    std::set<int> inferred;
  } cases[] = {
      {"first hit only arms", {3}, {}, {6}, {}},
      {"second hit fills between the two", {3}, {}, {6, 8}, {7}},
      {"12 behind closes the gap", {8}, {}, {35, 20}, {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      {"13 behind does not", {7}, {}, {35, 20}, {}},
      {"forward fill", {15}, {}, {35, 10}, {11, 12, 13, 14}},
      {"both sides at once", {2, 9}, {}, {35, 6}, {3, 4, 5, 7, 8}},
      {"another reader's word closes no gap", {}, {8}, {35, 10}, {}},
      {"only up to the nearest covered word", {4, 8}, {}, {35, 12}, {9, 10, 11}},
  };
  // Preloaded words go in first, because a gap is filled when a hit arrives, against what is
  // covered by then. Where 35 comes first it only arms. With 8 preloaded, the hit at 20 is 20 - 8
  // = 12 positions ahead and fills 9 to 19; with 7 preloaded the distance is 13 and nothing is
  // filled.
  for (auto& c : cases) {
    auto m = pageOf40();
    for (int p : c.preloaded) m.addPreloaded({at(p)});
    for (int p : c.readerOnly) m.addReaderColour(at(p), Color{0xFF123456});
    for (int p : c.hits) m.markHeard(hit(at(p)));
    EXPECT_EQ(positions(m.inferred()), c.inferred) << c.name;
    for (int p : c.inferred) EXPECT_TRUE(m.covered().count(at(p))) << c.name << " " << p;
    for (int p : c.hits) EXPECT_TRUE(m.heard().count(at(p)) && m.covered().count(at(p))) << c.name;
  }
}

TEST(WordMarkingFill, HeardAfterFilledAndWordsOffThePage) {
  auto m = pageOf40();
  m.markHeard(hit(at(10)));
  m.markHeard(hit(at(14)));
  EXPECT_EQ(positions(m.inferred()), (std::set<int>{11, 12, 13}));
  m.markHeard(hit(at(12)));
  // Hearing 12 itself takes it out of the inferred set but leaves it covered, while its neighbours
  // stay inferred.
  EXPECT_EQ(positions(m.inferred()), (std::set<int>{11, 13}));
  EXPECT_TRUE(m.covered().count(at(12)));

  // The previous page's last word just after a turn: heard and covered, fills and arms nothing.
  m.setPageOrder({at(20), at(21), at(22), at(23)});
  // A bare id, not at(7): the page now holds 120 to 123, so this word has no place in its order.
  m.markHeard(hit(7));
  EXPECT_TRUE(m.heard().count(7) && m.covered().count(7));
  EXPECT_EQ(m.fillCursor(), -1);
  m.markHeard(hit(at(20)));  // arms on the new order
  // The cursor is an index into the page order, not a word id: 120 is the first of the four.
  EXPECT_EQ(m.fillCursor(), 0);
}

TajwidObs obs(const char* rule, bool ok, double score, bool strict = true) {
  return TajwidObs{rule, strict, 2, score, 2, ok};
}

TEST(WordMarkingTajwid, ReplacementTable) {
  struct Case {
    const char* name;
    TajwidObs first, second;
    bool changed;
    double keptScore;
  } cases[] = {
      {"a pass replaces a fail whatever its score", obs("madd", false, 0.9), obs("madd", true, 0.1), true, 0.1},
      {"a fail never replaces a pass", obs("madd", true, 0.1), obs("madd", false, 0.9), false, 0.1},
      {"higher score between passes", obs("madd", true, 0.4), obs("madd", true, 0.6), true, 0.6},
      {"higher score between fails", obs("madd", false, 0.4), obs("madd", false, 0.6), true, 0.6},
      {"equal score keeps the first", obs("madd", true, 0.5), obs("madd", true, 0.5), false, 0.5},
  };
  for (auto& c : cases) {
    auto m = pageOf40();
    int marks = 0;
    m.onTajwidMarked = [&](WordId, bool) { ++marks; };
    m.markHeard(hit(at(1), std::vector{c.first}));
    // Both hits carry the same rule for the same word, so the second result either replaces the
    // first or is dropped, and the total stays 1. The callback fires for the first hit and again
    // only on a replacement, hence 2 or 1.
    m.markHeard(hit(at(1), std::vector{c.second}));
    EXPECT_EQ(marks, c.changed ? 2 : 1) << c.name;
    EXPECT_DOUBLE_EQ(m.tajwidBest().at(at(1)).at("madd").score, c.keptScore) << c.name;
    EXPECT_EQ(m.tajwidTotal(), 1) << c.name;
  }
  auto m = pageOf40();
  EXPECT_FALSE(m.absorbTajwid(hit(at(2))));
  EXPECT_FALSE(m.absorbTajwid(hit(at(2), std::vector<TajwidObs>{})));
}

TEST(WordMarkingTajwid, GoldThenRedNeverBoth) {
  auto m = pageOf40();
  std::vector<std::pair<WordId, bool>> marks;
  m.onTajwidMarked = [&](WordId w, bool ok) { marks.emplace_back(w, ok); };
  std::vector<std::string> logs;
  setLogSink([&](const std::string& l) { logs.push_back(l); });

  m.markHeard(hit(at(1), std::vector{obs("madd", true, 0.8)}));
  EXPECT_TRUE(m.gold().count(at(1)));
  EXPECT_FALSE(m.red().count(at(1)));
  // Another rule adds a second result instead of replacing the first. With madd passed and ghunnah
  // failed the word stands at 1 of 2, and the one failure moves it from gold to red.
  m.markHeard(hit(at(1), std::vector{obs("ghunnah", false, 0.1)}));
  EXPECT_FALSE(m.gold().count(at(1)));
  EXPECT_TRUE(m.red().count(at(1)));
  EXPECT_EQ(m.tajwidTotal(), 2);
  EXPECT_EQ(m.tajwidOk(), 1);
  EXPECT_EQ(marks, (std::vector<std::pair<WordId, bool>>{{at(1), true}, {at(1), false}}));
  // The sink holds a reference to the local vector, so it is removed before the ASSERT below can
  // leave the test early.
  setLogSink(nullptr);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_NE(logs[0].find("[tartil] kata 101: EMAS (1/1 kaidah tepat)"), std::string::npos) << logs[0];
  EXPECT_NE(logs[1].find("[tartil] kata 101: MERAH (1/2 kaidah tepat)"), std::string::npos) << logs[1];

  // Outside tartil mode the colours are kept all the same, only the log is silent.
  WordMarking plain(false, 0.3, 0.2);
  // The sink is back in place so that a stray line would be noticed: the count must stay at the
  // two from before.
  setLogSink([&](const std::string& l) { logs.push_back(l); });
  plain.markHeard(hit(5, std::vector{obs("madd", true, 0.8)}));
  setLogSink(nullptr);
  EXPECT_TRUE(plain.gold().count(5));
  EXPECT_EQ(logs.size(), 2u);
}

}  // namespace
}  // namespace td
