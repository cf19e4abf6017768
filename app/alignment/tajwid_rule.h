#pragma once
// One tajwid rule attached to one token of one word, as the tajwid reference gives it.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace td {

struct TajwidSpec {
  int tokIdx = 0;
  std::string name;
  // The rule's accepted length classes (empty: an identity rule). Shared by every spec of the rule.
  std::shared_ptr<const std::vector<int>> accepted;
  bool strict = false;
  int expect = 0;
};

using TajwidSpecList = std::shared_ptr<const std::vector<TajwidSpec>>;
// Word position in a run of words → that word's specs.
using TajwidByPosition = std::unordered_map<int, TajwidSpecList>;
// Token id → length class.
using TokenLenTable = std::unordered_map<int, int>;

}  // namespace td
