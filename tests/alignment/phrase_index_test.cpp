// Where a page's runs of words stand elsewhere in the Mushaf: the same phonemes, the same within a
// slip, a word more or less between.
#include <gtest/gtest.h>

#include "alignment/phrase_index.h"

namespace td {
namespace {

using Tokens = std::vector<std::int32_t>;

// A Mushaf of these words, ids 1, 2, ... in order.
MushafTokens mushafOf(const std::vector<Tokens>& words) {
  MushafTokens m;
  for (std::size_t i = 0; i < words.size(); ++i) m.words[static_cast<std::int64_t>(i + 1)] = words[i];
  return m;
}

std::vector<std::int64_t> idRange(std::int64_t first, std::int64_t last) {
  std::vector<std::int64_t> v;
  for (auto id = first; id <= last; ++id) v.push_back(id);
  return v;
}

// Words of three phonemes, each its own: w(k).
Tokens w(int k) { return {k, k + 100, k + 200}; }

TEST(PhraseIndex, ARunAnotherPlaceHoldsIsNotDistinct) {
  // The page (ids 1..8) says w1 .. w8; elsewhere (ids 9..16) comes w20 w21, then the page's w3 .. w6
  // as the case has them, then w22 w23.
  struct Case {
    const char* what;
    std::vector<Tokens> elsewhere;  // what stands where the page's w3 .. w6 stand elsewhere
    int echoed;                     // words of the run w3 .. w6 the other place matches
  } cases[] = {
      {"the same phonemes", {w(3), w(4), w(5), w(6)}, 4},
      {"one phoneme changed in a word", {w(3), {4, 104, 299}, w(5), w(6)}, 4},
      {"one phoneme left out of a word", {w(3), {4, 204}, w(5), w(6)}, 4},
      {"a word more between", {w(3), w(4), w(40), w(5), w(6)}, 4},
      // The last words stand two on: the run lies on the diagonal between the first and the last.
      {"a word more between at two points", {w(3), w(40), w(4), w(5), w(41), w(6)}, 4},
      {"a word less between", {w(3), w(5), w(6)}, 3},
      {"two phonemes changed in a word", {w(3), {4, 150, 250}, w(5), w(6)}, 3},
      {"another word in its place", {w(3), w(41), w(5), w(6)}, 3},
      {"nothing of the page", {w(42), w(43), w(44), w(45)}, 0},
  };
  for (const auto& c : cases) {
    std::vector<Tokens> words;
    for (int k = 1; k <= 8; ++k) words.push_back(w(k));
    words.push_back(w(20));
    words.push_back(w(21));
    words.insert(words.end(), c.elsewhere.begin(), c.elsewhere.end());
    words.push_back(w(22));
    words.push_back(w(23));
    const PhraseIndex index(mushafOf(words));
    const Distinctness d = index.forPage(idRange(1, 8));
    ASSERT_EQ(d.words(), 8) << c.what;
    // The run w3 .. w6 (positions 2 to 5), and with the page's words on either side.
    EXPECT_EQ(d.distinct(2, 4), 4 - c.echoed) << c.what;
    EXPECT_EQ(d.distinct(2, 5), 5 - c.echoed) << c.what;
    EXPECT_EQ(d.distinct(0, 8), 8 - c.echoed) << c.what;
    // One word of the run alone.
    EXPECT_EQ(d.distinct(2, 1), c.echoed > 0 ? 0 : 1) << c.what;
  }
}

TEST(PhraseIndex, ShortWordsMatchOnlyWhenTheSame) {
  // Two-phoneme words: one phoneme changed is another word.
  const std::vector<Tokens> words = {{1, 2}, {3, 4}, {5, 6}, {9, 9, 9}, {1, 2}, {3, 7}, {5, 6}};
  const Distinctness d = PhraseIndex(mushafOf(words)).forPage(idRange(1, 3));
  EXPECT_EQ(d.distinct(0, 3), 1);  // the first and the last match, the middle one does not
  EXPECT_EQ(d.distinct(1, 1), 1);
}

TEST(PhraseIndex, ARefrainFurtherDownTheSamePageStandsElsewhere) {
  // One page: w1 [w2 w3 w4] w5 w6 [w2 w3 w4] w7.
  const std::vector<Tokens> words = {w(1), w(2), w(3), w(4), w(5), w(6), w(2), w(3), w(4), w(7)};
  const Distinctness d = PhraseIndex(mushafOf(words)).forPage(idRange(1, 10));
  EXPECT_EQ(d.distinct(1, 3), 0);
  EXPECT_EQ(d.distinct(6, 3), 0);
  EXPECT_EQ(d.distinct(1, 4), 1);  // the refrain and the verse after it
  EXPECT_EQ(d.distinct(6, 4), 1);
  EXPECT_EQ(d.distinct(0, 1), 1);
}

TEST(PhraseIndex, WhatTheIndexDoesNotHoldStandsNowhereElse) {
  const std::vector<Tokens> words = {w(1), w(2), w(1), w(2), {}};
  const PhraseIndex index(mushafOf(words));
  // Ids it lacks, and a word without phonemes: nothing to match.
  const Distinctness d = index.forPage({1, 2, 77, 5});
  EXPECT_EQ(d.distinct(0, 2), 0);
  EXPECT_EQ(d.distinct(0, 4), 2);
  EXPECT_EQ(d.distinct(2, 2), 2);
  // Without an index every run is distinct.
  EXPECT_EQ(Distinctness{}.distinct(3, 5), 5);
  EXPECT_EQ(index.words(), 5u);
  EXPECT_GT(index.bytes(), 0u);
}

}  // namespace
}  // namespace td
