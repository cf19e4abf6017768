#pragma once
// What a reading session does with every recognised word: the sets the page view colours (read,
// heard, filled in, gold, red), the filling of words the engine skipped, and the best tajwid
// observation per word and rule.
//
// Invariants: every heard word is covered; an inferred word is covered and not heard; a word is in
// at most one of gold and red; covered and heard only grow.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "alignment/word_hit.h"
#include "alignment/word_id_set.h"
#include "mushaf/mushaf_page_state.h"

namespace td {

class WordMarking {
public:
  // Words at most this many positions away close a gap (so up to 11 words between are filled).
  static constexpr int kFillReach = 12;

  WordMarking(bool tartil, double goldScore, double redScore);

  // The sets the page view draws: covered (preloaded, heard, filled in), other readers' colours,
  // gold, red. Changed in place; pass the same pointer to the view again after each change.
  const std::shared_ptr<MushafWordSets>& viewSets() const { return sets_; }
  const std::unordered_set<WordId>& covered() const { return sets_->covered; }
  const std::unordered_set<WordId>& gold() const { return sets_->gold; }
  const std::unordered_set<WordId>& red() const { return sets_->red; }
  const std::unordered_set<WordId>& heard() const { return heard_; }
  // Filled in and not heard, in the order they were filled (the sync's inferred ids).
  const WordIdSet& inferred() const { return inferred_; }
  const std::map<WordId, std::map<std::string, TajwidObs>>& tajwidBest() const { return tajwidBest_; }

  // Called with the word and whether all its kept observations passed, whenever they change
  // (the reading screen hands it to CoverageSync::markTajwid).
  std::function<void(WordId, bool)> onTajwidMarked;

  // Words covered before the session (they close gaps like heard ones) and words other readers of
  // the task covered (the first reader keeps a word; they close no gap).
  void addPreloaded(const std::vector<WordId>& ids);
  void addReaderColour(WordId id, Color colour);

  // The current page's word ids: sorted into the page order, and the filling disarmed until the
  // next hit on one of them.
  void setPageOrder(std::vector<WordId> ids);
  const std::vector<WordId>& pageOrder() const { return pageOrder_; }
  int fillCursor() const { return fillCursor_; }

  // One recognised word: heard and covered (no longer inferred), its tajwid absorbed (a "[tartil]"
  // line in tartil mode when that changed something), then the gap filling around it.
  void markHeard(const WordHit& hit);

  void fillBehind(WordId w);
  void fillRange(int from, int to);
  std::optional<int> nearestHeardIndex(int i, int step) const;

  bool absorbTajwid(const WordHit& hit);
  void recolor(WordId w);
  int tajwidTotal() const;
  int tajwidOk() const;

private:
  bool tartil_;
  double goldScore_, redScore_;
  std::shared_ptr<MushafWordSets> sets_ = std::make_shared<MushafWordSets>();
  std::unordered_set<WordId> heard_;
  WordIdSet inferred_;
  std::map<WordId, std::map<std::string, TajwidObs>> tajwidBest_;
  std::vector<WordId> pageOrder_;
  std::unordered_map<WordId, int> pageIndex_;
  int fillCursor_ = -1;
};

}  // namespace td
