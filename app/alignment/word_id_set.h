#pragma once
// A set of word ids that remembers the order of first insertion: the upload lists and the filled-in
// words follow the order in which the words came.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <unordered_set>
#include <vector>

namespace td {

using WordId = std::int64_t;

class WordIdSet {
public:
  WordIdSet() = default;
  WordIdSet(std::initializer_list<WordId> ids) {
    for (auto id : ids) insert(id);
  }
  bool insert(WordId id) {
    if (!index_.insert(id).second) return false;
    order_.push_back(id);
    return true;
  }
  bool erase(WordId id) {
    if (index_.erase(id) == 0) return false;
    std::erase(order_, id);
    return true;
  }
  bool contains(WordId id) const { return index_.count(id) != 0; }
  bool empty() const { return order_.empty(); }
  std::size_t size() const { return order_.size(); }
  const std::vector<WordId>& ids() const { return order_; }
  auto begin() const { return order_.begin(); }
  auto end() const { return order_.end(); }
  bool operator==(const WordIdSet& o) const { return order_ == o.order_; }

private:
  std::vector<WordId> order_;
  std::unordered_set<WordId> index_;
};

}  // namespace td
