/*
 * Remembers which words and rules were heard and in what order, while results stay in the
 * TajwidBest map that the caller passes to each call. note records a rule before the hit is merged
 * into that map; rules, misses and recap later join the recorded order with the results current at
 * that time. Pairs missing from either side are left out.
 */
#include "mushaf/tajwid_tally.h"

#include <algorithm>
#include <cmath>

namespace td {

// Two keys share the name "Mad Jaiz Munfasil". Counting goes by key, so a recap can show that name
// on two rows.
std::string tajwidRuleName(const std::string& rule) {
  static const std::map<std::string, std::string> names = {
      {"madd_tabii", "Mad Thabi'i"},
      {"madd_wajib", "Mad Wajib Muttasil"},
      {"madd_munfasil", "Mad Jaiz Munfasil"},
      {"madd_munfasil_hukmi", "Mad Jaiz Munfasil"},
      {"madd_aridh", "Mad 'Aridh lis-Sukun"},
      {"madd_lazim", "Mad Lazim"},
      {"ghunnah", "Ghunnah"},
      {"ikhfa", "Ikhfa"},
      {"qalqalah", "Qalqalah"},
  };
  auto it = names.find(rule);
  return it == names.end() ? rule : it->second;
}

void TajwidTally::note(const WordHit& hit, const TajwidBest& best) {
  if (!hit.tajwid) return;
  auto word = best.find(hit.wordId);
  for (const auto& o : *hit.tajwid) {
    // A rule already in `best` was kept by an earlier hit. If the hit were marked first, its own
    // rules would be found here and none would be recorded.
    if (word != best.end() && word->second.count(o.rule)) continue;
    // The entry is created only once a rule is about to be added, so no list stays empty and
    // words_ matches the keys of rules_. That is why rules() can use at().
    auto& rules = rules_[hit.wordId];
    if (std::find(rules.begin(), rules.end(), o.rule) != rules.end()) continue;
    words_.insert(hit.wordId);
    rules.push_back(o.rule);
  }
}

std::vector<TajwidRuleCount> TajwidTally::rules(const TajwidBest& best) const {
  std::vector<TajwidRuleCount> out;
  std::map<std::string, std::size_t> at;  // rule → index in out
  for (auto w : words_) {
    auto word = best.find(w);
    if (word == best.end()) continue;
    for (const auto& rule : rules_.at(w)) {
      auto o = word->second.find(rule);
      if (o == word->second.end()) continue;
      // out.size() is the index the new row will get; for a known rule the stored index stays. An
      // index survives the reallocation of `out`, a pointer would not.
      auto [it, fresh] = at.try_emplace(rule, out.size());
      if (fresh) out.push_back({rule, 0, 0});
      auto& count = out[it->second];
      ++count.total;
      if (o->second.ok) ++count.ok;
    }
  }
  return out;
}

std::vector<TajwidMissEntry> TajwidTally::misses(const WordIdSet& words, const TajwidBest& best) const {
  std::vector<TajwidMissEntry> out;
  for (auto w : words) {
    auto word = best.find(w);
    auto rules = rules_.find(w);
    if (word == best.end() || rules == rules_.end()) continue;
    for (const auto& rule : rules->second) {
      auto o = word->second.find(rule);
      if (o == word->second.end() || o->second.ok) continue;
      out.push_back({w, rule, o->second.expect, o->second.got, o->second.score});
    }
  }
  return out;
}

TartilRecap TajwidTally::recap(int ok, int total, const TajwidBest& best) const {
  TartilRecap r;
  r.ok = ok;
  r.total = total;
  // The guard avoids dividing by zero, and 100.0 forces floating point: 1 of 8 is 12.5, which
  // gives 13.
  r.scorePercent = total > 0 ? static_cast<int>(std::lround(ok * 100.0 / total)) : 0;
  for (const auto& t : rules(best)) r.rules.push_back({t.rule, tajwidRuleName(t.rule), t.total, t.ok});
  // Most missed first; rules missed equally keep the order they were first heard in. (libstdc++'s
  // stable_sort uses a deprecated buffer under clang, hence the index as tie-break.)
  std::vector<std::size_t> order(r.rules.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices, not rows: misses of 1, 3 and 1 give the order 1, 0, 2. The comparator reads
  // r.rules, so rows may be moved out only after the sort.
  std::sort(order.begin(), order.end(), [&r](std::size_t a, std::size_t b) {
    const int missedA = r.rules[a].total - r.rules[a].ok, missedB = r.rules[b].total - r.rules[b].ok;
    return missedA != missedB ? missedA > missedB : a < b;
  });
  std::vector<TartilRuleTally> sorted;
  sorted.reserve(order.size());
  for (std::size_t i : order) sorted.push_back(std::move(r.rules[i]));
  r.rules = std::move(sorted);
  return r;
}

}  // namespace td
