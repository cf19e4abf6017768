/*
 * Turns each recognised word into changes of the shared view sets. markHeard drives it: it records
 * the word, merges its tajwid observations, which recolours the word, and then fills short gaps
 * around it on the current page. setPageOrder must come first for filling to happen, since
 * positions are looked up in the page index it builds. Preloaded words enter the covered set only,
 * so they close gaps without counting as heard.
 */
#include "mushaf/word_marking.h"

#include <algorithm>
#include <cstdlib>

#include "core/log.h"

namespace td {

WordMarking::WordMarking(bool tartil, double goldScore, double redScore)
    : tartil_(tartil), goldScore_(goldScore), redScore_(redScore) {}

void WordMarking::addPreloaded(const std::vector<WordId>& ids) {
  for (auto id : ids) sets_->covered.insert(id);
}

void WordMarking::addReaderColour(WordId id, Color colour) { sets_->readerColours.emplace(id, colour); }

// Resetting the cursor with the index means that the first hit on the new page fills nothing.
void WordMarking::setPageOrder(std::vector<WordId> ids) {
  std::sort(ids.begin(), ids.end());
  pageOrder_ = std::move(ids);
  pageIndex_.clear();
  for (std::size_t i = 0; i < pageOrder_.size(); ++i) pageIndex_[pageOrder_[i]] = static_cast<int>(i);
  fillCursor_ = -1;
}

void WordMarking::markHeard(const WordHit& hit) {
  heard_.insert(hit.wordId);
  inferred_.erase(hit.wordId);
  sets_->covered.insert(hit.wordId);
  // absorbTajwid stands first in the condition because it must run in every mode; only the log
  // line depends on tartil_.
  if (absorbTajwid(hit) && tartil_) {
    const char* colour = sets_->gold.count(hit.wordId) ? "EMAS" : sets_->red.count(hit.wordId) ? "MERAH" : "hijau";
    logLine("[tartil]", "kata " + std::to_string(hit.wordId) + ": " + colour + " (" + std::to_string(tajwidOk()) + "/" +
                            std::to_string(tajwidTotal()) + " kaidah tepat)");
  }
  fillBehind(hit.wordId);
}

// Tests covered, not heard_, so preloaded and filled words also count. From index 20 with step -1
// it looks at 19 down to 8.
std::optional<int> WordMarking::nearestHeardIndex(int i, int step) const {
  const int n = static_cast<int>(pageOrder_.size());
  for (int c = i + step; c >= 0 && c < n && std::abs(c - i) <= kFillReach; c += step)
    if (sets_->covered.count(pageOrder_[c])) return c;
  return std::nullopt;
}

// Both ends are inclusive. Adjacent neighbours give from greater than to, and nothing is filled.
void WordMarking::fillRange(int from, int to) {
  const int n = static_cast<int>(pageOrder_.size());
  for (int k = std::max(from, 0); k <= to && k < n; ++k) {
    WordId w = pageOrder_[k];
    // insert reports false for a word already covered, so a preloaded word never becomes inferred.
    if (sets_->covered.insert(w).second && !heard_.count(w)) inferred_.insert(w);
  }
}

// Fills on both sides of w: with 5 covered and a hit at 9, positions 6 to 8 are filled. A word not
// on the page changes nothing here, not even the cursor.
void WordMarking::fillBehind(WordId w) {
  auto it = pageIndex_.find(w);
  if (it == pageIndex_.end()) return;
  const int i = it->second;
  if (fillCursor_ < 0) {
    fillCursor_ = i;  // the first hit on a page order only arms the filling
    return;
  }
  if (auto p = nearestHeardIndex(i, -1)) fillRange(*p + 1, i - 1);
  if (auto q = nearestHeardIndex(i, +1)) fillRange(i + 1, *q - 1);
  fillCursor_ = std::max(fillCursor_, i);
}

bool WordMarking::absorbTajwid(const WordHit& hit) {
  if (!hit.tajwid || hit.tajwid->empty()) return false;
  auto& kept = tajwidBest_[hit.wordId];
  bool changed = false;
  for (const auto& o : *hit.tajwid) {
    auto k = kept.find(o.rule);
    // A pass replaces a miss whatever the scores, and a miss never replaces a pass. With equal
    // outcomes only a strictly higher score wins, so repeating the same result triggers no
    // recolouring or callback.
    if (k == kept.end() || (o.ok && !k->second.ok) || (o.ok == k->second.ok && o.score > k->second.score)) {
      kept[o.rule] = o;
      changed = true;
    }
  }
  if (changed) {
    recolor(hit.wordId);
    // Looks at everything kept for the word, not just this hit, so one old miss keeps it false.
    bool allOk = std::all_of(kept.begin(), kept.end(), [](const auto& e) { return e.second.ok; });
    if (onTajwidMarked) onTajwidMarked(hit.wordId, allOk);
  }
  return changed;
}

void WordMarking::recolor(WordId w) {
  auto it = tajwidBest_.find(w);
  if (it == tajwidBest_.end() || it->second.empty()) return;
  std::vector<TajwidObs> obs;
  for (const auto& [rule, o] : it->second) obs.push_back(o);
  TartilColor c = tartilColorFor(obs, goldScore_, redScore_);
  // Leaving both sets first keeps the word in at most one of them, and in neither when the colour
  // is not gold or red.
  sets_->gold.erase(w);
  sets_->red.erase(w);
  if (c == TartilColor::gold) sets_->gold.insert(w);
  if (c == TartilColor::red) sets_->red.insert(w);
}

int WordMarking::tajwidTotal() const {
  int n = 0;
  for (const auto& [w, rules] : tajwidBest_) n += static_cast<int>(rules.size());
  return n;
}

int WordMarking::tajwidOk() const {
  int n = 0;
  for (const auto& [w, rules] : tajwidBest_)
    for (const auto& [rule, o] : rules) n += o.ok ? 1 : 0;
  return n;
}

}  // namespace td
