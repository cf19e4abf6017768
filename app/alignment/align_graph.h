#pragma once
// The CTC search graph over a page's words: the usual state chain (a blank before, between and after
// all tokens) plus word-jump arcs, so a reader may skip ahead or go back and repeat. The chain moves
// (stay, advance, blank skip) are implied; only the jumps are stored, in flat parallel arrays.
#include <cstdint>
#include <vector>

namespace td {

inline constexpr int kBlankClass = 250;

struct WordEntry {
  std::vector<std::int32_t> tokens;
  std::int64_t wordId = 0;
};

struct AlignGraph {
  std::vector<std::int32_t> labels;  // per state: class (blank on even states)
  std::vector<std::int32_t> wordOf;  // per state: word position, -1 on blanks
  std::vector<std::int32_t> arcFrom;
  std::vector<std::int32_t> arcTo;
  std::vector<float> arcWeight;
  std::vector<std::int64_t> wordIds;  // per word position
  std::vector<std::int32_t> tokIdx;   // per state: token index within its word, -1 on blanks

  int states() const { return static_cast<int>(labels.size()); }
  int words() const { return static_cast<int>(wordIds.size()); }
};

// Fails with ArgumentError "teks target kosong" for no words and "kata ordinal <i> tanpa token" for a
// word without tokens.
AlignGraph buildGraph(const std::vector<WordEntry>& entries);

}  // namespace td
