#include "alignment/phrase_index.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace td {
namespace {

// A hash of the tokens, leaving out the one at `skip` (-1: none): a multiply-xorshift per token and
// a finalizer (splitmix64's).
std::uint64_t hashTokens(const std::vector<std::int32_t>& t, int skip) {
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ (t.size() - (skip >= 0 ? 1 : 0));
  for (std::size_t i = 0; i < t.size(); ++i)
    if (static_cast<int>(i) != skip) {
      h = (h ^ static_cast<std::uint32_t>(t[i])) * 0xff51afd7ed558ccdull;
      h ^= h >> 32;
    }
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  return h ^ (h >> 31);
}

// Lists by key as one flat array (CSR): `at` has one more entry than there are keys.
void toLists(std::vector<std::pair<std::int32_t, std::int32_t>>& pairs, std::size_t keys, std::vector<std::int32_t>& at,
             std::vector<std::int32_t>& items) {
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  at.assign(keys + 1, 0);
  for (const auto& [k, v] : pairs) ++at[static_cast<std::size_t>(k) + 1];
  for (std::size_t k = 0; k < keys; ++k) at[k + 1] += at[k];
  items.resize(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) items[i] = pairs[i].second;
}

}  // namespace

PhraseIndex::PhraseIndex(const MushafTokens& tokens) {
  std::vector<std::pair<std::int64_t, const std::vector<std::int32_t>*>> words;
  words.reserve(tokens.words.size());
  for (const auto& [id, t] : tokens.words) words.emplace_back(id, &t);
  std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  // Words with the same phonemes share a type; a word without phonemes has none (-1) and matches
  // nothing.
  ids_.reserve(words.size());
  type_.reserve(words.size());
  std::unordered_map<std::uint64_t, std::int32_t> byHash;
  byHash.reserve(words.size() / 2);
  std::vector<const std::vector<std::int32_t>*> typeTokens;
  for (const auto& [id, t] : words) {
    ids_.push_back(id);
    if (t->empty()) {
      type_.push_back(-1);
      continue;
    }
    // Open addressing over the hash: a collision takes the next key.
    for (std::uint64_t h = hashTokens(*t, -1);; ++h) {
      auto [it, added] = byHash.try_emplace(h, static_cast<std::int32_t>(typeTokens.size()));
      if (added) typeTokens.push_back(t);
      if (added || *typeTokens[static_cast<std::size_t>(it->second)] == *t) {
        type_.push_back(it->second);
        break;
      }
    }
  }
  const std::size_t types = typeTokens.size();

  // Each type's positions, in order: counted, then placed.
  occAt_.assign(types + 1, 0);
  for (auto ty : type_)
    if (ty >= 0) ++occAt_[static_cast<std::size_t>(ty) + 1];
  for (std::size_t ty = 0; ty < types; ++ty) occAt_[ty + 1] += occAt_[ty];
  occ_.resize(static_cast<std::size_t>(occAt_[types]));
  {
    std::vector<std::int32_t> next(occAt_.begin(), occAt_.end() - 1);
    for (std::size_t p = 0; p < type_.size(); ++p)
      if (type_[p] >= 0)
        occ_[static_cast<std::size_t>(next[static_cast<std::size_t>(type_[p])]++)] = static_cast<std::int32_t>(p);
  }

  // Types within a slip share a key: the phonemes themselves, or with one of them left out. A word
  // one phoneme short of the least is a long word's slip, but no two short words are each other's.
  std::vector<std::pair<std::uint64_t, std::int32_t>> keys;
  std::size_t keyCount = 0;
  for (const auto* t : typeTokens) keyCount += t->size() + 1;
  keys.reserve(keyCount);
  for (std::size_t ty = 0; ty < types; ++ty) {
    const auto& t = *typeTokens[ty];
    const int len = static_cast<int>(t.size());
    if (len < kSlipMinTokens - 1) continue;
    keys.emplace_back(hashTokens(t, -1), static_cast<std::int32_t>(ty));
    if (len < kSlipMinTokens) continue;
    for (int k = 0; k < len; ++k) keys.emplace_back(hashTokens(t, k), static_cast<std::int32_t>(ty));
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t j = i;
    while (j < keys.size() && keys[j].first == keys[i].first) ++j;
    for (std::size_t a = i; a < j; ++a)
      for (std::size_t b = i; b < j; ++b)
        if (keys[a].second != keys[b].second) pairs.emplace_back(keys[a].second, keys[b].second);
    i = j;
  }
  toLists(pairs, types, nearAt_, near_);
}

std::size_t PhraseIndex::bytes() const {
  return ids_.capacity() * sizeof(std::int64_t) +
         (type_.capacity() + occAt_.capacity() + occ_.capacity() + nearAt_.capacity() + near_.capacity()) *
             sizeof(std::int32_t);
}

int PhraseIndex::positionOf(std::int64_t id) const {
  auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
  return it != ids_.end() && *it == id ? static_cast<int>(it - ids_.begin()) : -1;
}

Distinctness PhraseIndex::forPage(const std::vector<std::int64_t>& wordIds) const {
  constexpr int W = Distinctness::kMaxRun;
  const int n = static_cast<int>(wordIds.size());
  const int N = static_cast<int>(ids_.size());
  Distinctness out;
  out.words_ = n;
  out.echo_.assign(static_cast<std::size_t>(n) * W, 0);
  if (n == 0 || N == 0) return out;

  std::vector<int> at(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) at[static_cast<std::size_t>(i)] = positionOf(wordIds[static_cast<std::size_t>(i)]);

  // Every other place a word of the page stands at lies on a diagonal: its position minus the
  // word's. A word belongs to diagonal d when it stands d - 1, d or d + 1 words on (a word more or
  // less between); the page itself (0) is not another place. `each` calls f(i, d) once or more for
  // every such pair, words in page order.
  auto each = [&](auto&& f) {
    for (int i = 0; i < n; ++i) {
      const int g = at[static_cast<std::size_t>(i)];
      if (g < 0 || type_[static_cast<std::size_t>(g)] < 0) continue;
      const int ty = type_[static_cast<std::size_t>(g)];
      auto places = [&](int t) {
        for (int k = occAt_[static_cast<std::size_t>(t)]; k < occAt_[static_cast<std::size_t>(t) + 1]; ++k) {
          const int m = occ_[static_cast<std::size_t>(k)] - g;
          if (m == 0) continue;
          for (int d = m - 1; d <= m + 1; ++d) f(i, d);
        }
      };
      places(ty);
      for (int k = nearAt_[static_cast<std::size_t>(ty)]; k < nearAt_[static_cast<std::size_t>(ty) + 1]; ++k)
        places(near_[static_cast<std::size_t>(k)]);
    }
  };

  // Pass one numbers the diagonals and counts their words; `best[i][len - 1]` is then the most words
  // of [i, i + len) that one diagonal holds, for the runs that start at one of its words.
  std::vector<std::int32_t> slotOf(static_cast<std::size_t>(2 * N + 3), -1);
  std::vector<std::int32_t> last, count;
  std::vector<std::uint8_t> best(static_cast<std::size_t>(n) * W, 0);
  each([&](int i, int d) {
    auto& slot = slotOf[static_cast<std::size_t>(d + N + 1)];
    if (slot < 0) {
      slot = static_cast<std::int32_t>(last.size());
      last.push_back(-1);
      count.push_back(0);
    }
    if (last[static_cast<std::size_t>(slot)] != i) {
      last[static_cast<std::size_t>(slot)] = i;
      ++count[static_cast<std::size_t>(slot)];
      best[static_cast<std::size_t>(i) * W] = 1;  // the word stands somewhere else
    }
  });
  // Pass two lists the words of the diagonals that hold two or more.
  std::vector<std::int32_t> start(count.size() + 1, 0);
  for (std::size_t k = 0; k < count.size(); ++k) start[k + 1] = start[k] + (count[k] >= 2 ? count[k] : 0);
  std::vector<std::int32_t> members(static_cast<std::size_t>(start.back()));
  std::vector<std::int32_t> filled(count.size(), 0);
  std::fill(last.begin(), last.end(), -1);
  each([&](int i, int d) {
    const auto slot = static_cast<std::size_t>(slotOf[static_cast<std::size_t>(d + N + 1)]);
    if (count[slot] < 2 || last[slot] == i) return;
    last[slot] = i;
    members[static_cast<std::size_t>(start[slot] + filled[slot]++)] = i;
  });
  for (std::size_t k = 0; k + 1 < start.size(); ++k)
    for (int a = start[k]; a < start[k + 1]; ++a)
      for (int b = a + 1; b < start[k + 1]; ++b) {
        const int len = members[static_cast<std::size_t>(b)] - members[static_cast<std::size_t>(a)] + 1;
        if (len > W) break;
        auto& v = best[static_cast<std::size_t>(members[static_cast<std::size_t>(a)]) * W +
                       static_cast<std::size_t>(len - 1)];
        v = std::max<std::uint8_t>(v, static_cast<std::uint8_t>(b - a + 1));
      }
  for (int i = 0; i < n; ++i)
    for (int len = 2; len <= W; ++len) {
      auto* row = &best[static_cast<std::size_t>(i) * W];
      row[len - 1] = std::max(row[len - 1], row[len - 2]);
    }
  // A run's echo: the most its diagonals hold, over the words it starts at.
  for (int a = 0; a < n; ++a)
    for (int len = 1; len <= W && a + len <= n; ++len) {
      std::uint8_t e = 0;
      for (int i = a; i < a + len; ++i)
        e = std::max(e, best[static_cast<std::size_t>(i) * W + static_cast<std::size_t>(a + len - 1 - i)]);
      out.echo_[static_cast<std::size_t>(a) * W + static_cast<std::size_t>(len - 1)] = e;
    }
  return out;
}

}  // namespace td
