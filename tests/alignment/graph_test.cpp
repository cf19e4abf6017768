/*
 * Compares the graphs made by buildGraph with tables written by hand, then checks jump limits on a
 * long page and the refusal of unusable input. N tokens become 2N+1 states, with the blank label
 * 250 before, between and after them; labels, wordOf and tokIdx run parallel to the states. The
 * arc arrays hold only jumps between words, so a single word has none.
 */
#include <gtest/gtest.h>

#include "alignment/align_graph.h"
#include "core/errors.h"

namespace td {
namespace {

using V = std::vector<std::int32_t>;

// Word i has token i+1 and id 100+i, which keeps token, id and ordinal distinct in a failed
// comparison.
std::vector<WordEntry> oneTokenWords(int n) {
  std::vector<WordEntry> e;
  for (int i = 0; i < n; ++i) e.push_back({{i + 1}, 100 + i});
  return e;
}

struct Arc {
  int from, to;
  float w;
  bool operator==(const Arc&) const = default;
};
// Keeps the order of the graph's arrays, so comparing the result checks the order of the arcs as
// well as their values.
std::vector<Arc> arcs(const AlignGraph& g) {
  std::vector<Arc> a;
  for (std::size_t k = 0; k < g.arcFrom.size(); ++k) a.push_back({g.arcFrom[k], g.arcTo[k], g.arcWeight[k]});
  return a;
}

TEST(Graph, SmallGraphsStateByState) {
  // In the two-word case word 1 ends in state 5, with its blank in state 6, and both jump to state
  // 1, where word 0 starts. Word 0 has no forward jump, since those begin two words ahead. tokIdx
  // restarts at 0 in each word, and blanks carry -1.
  struct Case {
    const char* what;
    std::vector<WordEntry> in;
    V labels, wordOf, tokIdx;
    std::vector<Arc> arcs;
  } cases[] = {
      {"one word a b c",
       {{{7, 8, 9}, 42}},
       {250, 7, 250, 8, 250, 9, 250},
       {-1, 0, -1, 0, -1, 0, -1},
       {-1, 0, -1, 1, -1, 2, -1},
       {}},
      {"two words: only word 1 jumps back",
       {{{7}, 1}, {{8, 9}, 2}},
       {250, 7, 250, 8, 250, 9, 250},
       {-1, 0, -1, 1, -1, 1, -1},
       {-1, 0, -1, 0, -1, 1, -1},
       {{5, 1, -3}, {6, 1, -3}}},
      {"three one-token words",
       oneTokenWords(3),
       {250, 1, 250, 2, 250, 3, 250},
       {-1, 0, -1, 1, -1, 2, -1},
       {-1, 0, -1, 0, -1, 0, -1},
       // word 0 forward; word 1 back to 0; word 2 back to 1, then to 0
       {{1, 5, -3}, {2, 5, -3}, {3, 1, -3}, {4, 1, -3}, {5, 3, -3}, {6, 3, -3}, {5, 1, -3}, {6, 1, -3}}},
  };
  for (const auto& c : cases) {
    const AlignGraph g = buildGraph(c.in);
    EXPECT_EQ(g.labels, c.labels) << c.what;
    EXPECT_EQ(g.wordOf, c.wordOf) << c.what;
    EXPECT_EQ(g.tokIdx, c.tokIdx) << c.what;
    EXPECT_EQ(arcs(g), c.arcs) << c.what;
  }
  EXPECT_EQ(buildGraph(oneTokenWords(3)).wordIds, (std::vector<std::int64_t>{100, 101, 102}));
}

TEST(Graph, JumpRangesAndWeightsOnFiftyWords) {
  const AlignGraph g = buildGraph(oneTokenWords(50));
  // State of word w's token. This holds only because each word has a single token; word 45 is
  // state 91 and its following blank 92.
  auto first = [](int w) { return 2 * w + 1; };
  std::vector<Arc> fromWord0, fromWord45;
  for (const auto& a : arcs(g)) {
    if (a.from == first(0) || a.from == first(0) + 1) fromWord0.push_back(a);
    // This also collects six forward arcs, to words 47, 48 and 49, so the backward ones are picked
    // out below.
    if (a.from == first(45) || a.from == first(45) + 1) fromWord45.push_back(a);
  }
  // Word 0: forward to words 2..41, each as the pair (last token, blank after), -3, -6, then -9.
  ASSERT_EQ(fromWord0.size(), 80u);
  for (int j = 2; j <= 41; ++j) {
    const float w = j == 2 ? -3.f : j == 3 ? -6.f : -9.f;
    EXPECT_EQ(fromWord0[2 * (j - 2)], (Arc{first(0), first(j), w}));
    EXPECT_EQ(fromWord0[2 * (j - 2) + 1], (Arc{first(0) + 1, first(j), w}));
  }
  // Word 45 (the blank after 44 is also the state before 45, so filter by target): back to 44..5.
  std::vector<Arc> back45;
  for (const auto& a : fromWord45)
    if (a.to < first(45)) back45.push_back(a);
  // Without the limit of 40 words there would be 90 arcs here. The weight stays -3 at both ends of
  // the range, unlike the forward jumps.
  ASSERT_EQ(back45.size(), 80u);
  EXPECT_EQ(back45.front(), (Arc{first(45), first(44), -3.f}));
  EXPECT_EQ(back45.back(), (Arc{first(45) + 1, first(5), -3.f}));
  // Total: 2 × (min(40, N-2-i) forward + min(40, i) backward) per word.
  std::size_t total = 0;
  // max(0, ...) is for the last word, where 50-2-49 is -1. The sum comes to 2 × (1140 + 1180) =
  // 4640.
  for (int i = 0; i < 50; ++i) total += 2 * (std::max(0, std::min(40, 50 - 2 - i)) + std::min(40, i));
  EXPECT_EQ(g.arcFrom.size(), total);
}

TEST(Graph, BadInput) {
  try {
    (void)buildGraph({});
    FAIL();
  } catch (const ArgumentError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument(s): teks target kosong");
  }
  try {
    (void)buildGraph({{{1}, 5}, {{}, 6}});
    FAIL();
  } catch (const ArgumentError& e) {
    // The message names the zero-based position of the empty word, 1, and not its id, 6.
    EXPECT_STREQ(e.what(), "Invalid argument(s): kata ordinal 1 tanpa token");
  }
  // Duplicate ids are separate word positions.
  EXPECT_EQ(buildGraph({{{1}, 5}, {{2}, 5}}).words(), 2);
}

}  // namespace
}  // namespace td
