#pragma once
// What a tartil session kept of tajwid: the order in which words, and rules within a word, were
// first kept, over the best observation per word and rule (WordMarking::tajwidBest). From it come
// the two upload lists (the per-rule counts and the misses) and the recap sheet's figures.
#include <map>
#include <string>
#include <vector>

#include "alignment/coverage_sync.h"
#include "alignment/word_hit.h"
#include "alignment/word_id_set.h"

namespace td {

using TajwidBest = std::map<WordId, std::map<std::string, TajwidObs>>;

// One rule of the tartil recap: its key, display name and counts.
struct TartilRuleTally {
  std::string rule;
  std::string name;
  int total = 0;
  int ok = 0;
  bool operator==(const TartilRuleTally&) const = default;
};

struct TartilRecap {
  int ok = 0;
  int total = 0;
  int scorePercent = 0;                // round(ok × 100 / total), halves away from zero
  std::vector<TartilRuleTally> rules;  // most misses first; ties in order of first appearance
};

// "madd_tabii" → "Mad Thabi'i" …; a key not in the table is its own name.
std::string tajwidRuleName(const std::string& rule);

class TajwidTally {
public:
  // Notes the rules of `hit` not kept yet for its word. Call before the hit is marked, with the
  // best observations as they stand then.
  void note(const WordHit& hit, const TajwidBest& best);

  // Per rule, in the order the rules were first counted: the kept observations and those that passed.
  std::vector<TajwidRuleCount> rules(const TajwidBest& best) const;
  // The kept observations that did not pass, of the given words in the set's order.
  std::vector<TajwidMissEntry> misses(const WordIdSet& words, const TajwidBest& best) const;
  // The recap of `ok` of `total` observations with the rules sorted by misses.
  TartilRecap recap(int ok, int total, const TajwidBest& best) const;

private:
  WordIdSet words_;
  std::map<WordId, std::vector<std::string>> rules_;
};

}  // namespace td
