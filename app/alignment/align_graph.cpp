/*
 * Lays a page's words out as one row of states, then lists the weighted jumps between words.
 * Rejecting empty input first guarantees that each word has the first and last state the jumps
 * need.
 */
#include "alignment/align_graph.h"

#include <algorithm>

#include "core/errors.h"
#include "core/json.h"

namespace td {

AlignGraph buildGraph(const std::vector<WordEntry>& entries) {
  if (entries.empty()) throw ArgumentError("teks target kosong");
  std::size_t total = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].tokens.empty())
      throw ArgumentError("kata ordinal " + json::intText(static_cast<std::int64_t>(i)) + " tanpa token");
    total += entries[i].tokens.size();
  }

  AlignGraph g;
  // Words of 2 and 1 tokens give 7 states: tokens at 1, 3 and 5, blanks at 0, 2, 4 and 6.
  const std::size_t S = 2 * total + 1;
  g.labels.assign(S, kBlankClass);
  g.wordOf.assign(S, -1);
  g.tokIdx.assign(S, -1);
  const int N = static_cast<int>(entries.size());
  std::vector<std::int32_t> firstState(N), lastState(N);
  std::size_t t = 0;
  for (int i = 0; i < N; ++i) {
    const auto& toks = entries[i].tokens;
    for (std::size_t j = 0; j < toks.size(); ++j, ++t) {
      const std::size_t s = 2 * t + 1;
      g.labels[s] = toks[j];
      g.wordOf[s] = i;
      g.tokIdx[s] = static_cast<std::int32_t>(j);
      if (j == 0) firstState[i] = static_cast<std::int32_t>(s);
      lastState[i] = static_cast<std::int32_t>(s);
    }
  }

  std::size_t arcs = 0;
  // Must mirror the jump loops' bounds, two arcs per target: 3 words give 2 + 2 + 4 = 8.
  for (int i = 0; i < N; ++i) arcs += 2 * (std::max(0, std::min(40, N - 2 - i)) + std::min(40, i));
  g.arcFrom.reserve(arcs);
  g.arcTo.reserve(arcs);
  g.arcWeight.reserve(arcs);
  auto arc = [&](std::int32_t from, std::int32_t to, float w) {
    g.arcFrom.push_back(from);
    g.arcTo.push_back(to);
    g.arcWeight.push_back(w);
  };
  for (int i = 0; i < N; ++i) {
    // A jump leaves from a word's last token or the blank after it, and lands on a first token.
    for (int j = 2; j <= 41 && i + j < N; ++j) {
      // Skipping one word (j = 2) costs -3, two -6, more -9; j = 1 is left to the chain.
      const float w = static_cast<float>(std::max(-3 * (j - 1), -9));
      arc(lastState[i], firstState[i + j], w);
      // The row ends on a blank, so this index exists even for the last word.
      arc(lastState[i] + 1, firstState[i + j], w);
    }
    for (int j = 1; j <= 40 && i - j >= 0; ++j) {
      arc(lastState[i], firstState[i - j], -3.0f);
      arc(lastState[i] + 1, firstState[i - j], -3.0f);
    }
  }
  g.wordIds.reserve(N);
  for (const auto& e : entries) g.wordIds.push_back(e.wordId);
  return g;
}

}  // namespace td
