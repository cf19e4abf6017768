#pragma once
// Where a page's runs of words stand elsewhere in the Mushaf, by their phonemes as the reference
// gives them. A run that another place repeats is no evidence that this page is being read: a
// refrain, a formula, a verse the next page says again with one letter changed. Another place
// matches a word when it holds the same phonemes, or, for words of three phonemes or more, the same
// with one phoneme changed, left out or added; and it may hold a word more or a word less between
// (a word of the run matches the place's word at its own distance, one before or one after).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "alignment/mushaf_tokens.h"

namespace td {

// The distinctness of one page's runs of up to kMaxRun words, by word position.
class Distinctness {
public:
  static constexpr int kMaxRun = 16;

  // No other place known: every word of every run is distinct.
  Distinctness() = default;

  // How many words of the run of `len` words from position `from` (1 <= len <= kMaxRun) no other
  // place of the Mushaf matches, at the place that matches most of them. Positions past the page
  // count as distinct (there is no such run).
  int distinct(int from, int len) const {
    if (echo_.empty() || from < 0 || from >= words_ || len < 1 || len > kMaxRun) return len;
    return len - echo_[static_cast<std::size_t>(from) * kMaxRun + static_cast<std::size_t>(len - 1)];
  }
  int words() const { return words_; }

private:
  friend class PhraseIndex;
  int words_ = 0;
  // Per (from, len - 1): the most words of the run one other place matches.
  std::vector<std::uint8_t> echo_;
};

class PhraseIndex {
public:
  // Words of fewer phonemes match only when they are the same.
  static constexpr int kSlipMinTokens = 3;

  // Indexes every word of the reference, in word id order (the Mushaf's reading order).
  explicit PhraseIndex(const MushafTokens& tokens);

  // The runs of these words (the page's, in reading order; ids the reference lacks stand nowhere
  // else). Costs one pass over the other places each word stands in.
  Distinctness forPage(const std::vector<std::int64_t>& wordIds) const;

  std::size_t words() const { return ids_.size(); }
  std::size_t bytes() const;

private:
  int positionOf(std::int64_t id) const;

  std::vector<std::int64_t> ids_;    // by position
  std::vector<std::int32_t> type_;   // by position: the word's phonemes, as a number
  std::vector<std::int32_t> occAt_;  // by type: where its positions start in occ_ (one more at the end)
  std::vector<std::int32_t> occ_;
  std::vector<std::int32_t> nearAt_;  // by type: where its near types start in near_
  std::vector<std::int32_t> near_;    // the other types within a slip
};

}  // namespace td
