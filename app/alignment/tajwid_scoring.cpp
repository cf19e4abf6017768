// Tajwid scoring of a finished word, over the frames the aligner committed to its tokens.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "alignment/online_aligner.h"

namespace td {

// Ties go to the value seen first, because only a strictly higher count replaces the best: {3, 5,
// 5, 3} gives 3. Empty input gives 0.
int OnlineAligner::majority(const std::vector<int>& values) {
  std::unordered_map<int, int> counts;
  for (int v : values) ++counts[v];
  int best = values.empty() ? 0 : values.front();
  int bestCount = 0;
  for (int v : values) {
    const int c = counts[v];
    if (c > bestCount) {
      best = v;
      bestCount = c;
    }
  }
  return best;
}

// Estimates the length heard around a token that got no frames. The token before is tried first,
// then the one after; a neighbour whose frames have no known length class is passed over. The vote
// is over classes, so different tokens of equal length add up.
std::optional<int> OnlineAligner::heardLenNear(const std::vector<std::pair<int, TokenGroup>>& groups, int k) const {
  for (int n : {k - 1, k + 1}) {
    auto it = std::find_if(groups.begin(), groups.end(), [n](const auto& g) { return g.first == n; });
    if (it == groups.end()) continue;
    std::vector<int> lens;
    for (int cls : it->second.argmax) {
      auto len = tokenLen_.find(cls);
      if (len != tokenLen_.end()) lens.push_back(len->second);
    }
    if (!lens.empty()) return majority(lens);
  }
  return std::nullopt;
}

// Reads openWord_ and openFrames_, so it must run while they still describe the word being
// finished. No specs, or no observation made, gives nullopt rather than an empty list.
std::optional<std::vector<TajwidObs>> OnlineAligner::scoreTajwid() const {
  if (!tajwid_) return std::nullopt;
  auto entry = tajwid_->find(openWord_);
  if (entry == tajwid_->end() || !entry->second || entry->second->empty()) return std::nullopt;

  // Groups by token index, in order of first appearance.
  std::vector<std::pair<int, TokenGroup>> groups;
  for (const auto& f : openFrames_) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == f.tokIdx; });
    if (it == groups.end()) {
      // The label comes from the token's first frame.
      groups.emplace_back(f.tokIdx, TokenGroup{{}, f.label, {}});
      it = groups.end() - 1;
    }
    it->second.argmax.push_back(f.argmax);
    it->second.lp.push_back(f.lp);
  }
  // At least one token lasted two frames or more.
  const bool heardEnough = !groups.empty() && openFrames_.size() >= groups.size() + 1;

  std::vector<TajwidObs> out;
  for (const auto& spec : *entry->second) {
    const bool lengthRule = spec.accepted && !spec.accepted->empty();
    auto accepts = [&](std::optional<int> got) {
      return lengthRule && got && std::find(spec.accepted->begin(), spec.accepted->end(), *got) != spec.accepted->end();
    };
    TajwidObs obs;
    obs.rule = spec.name;
    obs.strict = spec.strict;
    obs.expect = spec.expect;
    auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& gr) { return gr.first == spec.tokIdx; });
    if (g == groups.end()) {
      // Three tokens over three frames is too little evidence, so the missing token is left out;
      // with four frames it is reported with score 0. It can still be ok if a neighbour's length
      // is accepted.
      if (!heardEnough) continue;
      obs.got = heardLenNear(groups, spec.tokIdx);
      obs.ok = accepts(obs.got);
      obs.score = 0;
    } else {
      double sum = 0;
      for (double lp : g->second.lp) sum += lp;
      // The geometric mean of the frame probabilities: log-probabilities -0.1 and -0.3 give
      // exp(-0.2), about 0.82. A group has at least one frame, so the division is never by zero.
      obs.score = std::exp(sum / static_cast<double>(g->second.lp.size()));
      const int m = majority(g->second.argmax);
      // A length rule compares the class of the most frequent token, and one without a class is
      // not ok. An identity rule needs that token to be the label itself.
      if (lengthRule) {
        auto len = tokenLen_.find(m);
        if (len != tokenLen_.end()) obs.got = len->second;
        obs.ok = accepts(obs.got);
      } else {
        obs.ok = m == g->second.label;
      }
    }
    out.push_back(std::move(obs));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace td
