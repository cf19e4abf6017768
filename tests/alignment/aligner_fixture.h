#pragma once
// Synthetic log-probability fixtures for the aligner: one "hot" class per frame.
#include <map>
#include <vector>

#include "alignment/ctc_chunk.h"
#include "alignment/online_aligner.h"

namespace td::test {

inline constexpr int kV = 251;
inline constexpr float kHot = -0.1f;
inline constexpr float kCold = -8.0f;

// Frames whose class `cls[i]` is hot and every other class cold.
inline CtcChunk hotFrames(const std::vector<int>& cls) {
  CtcChunk c;
  c.vocab = kV;
  c.frames = static_cast<int>(cls.size());
  c.logits.assign(static_cast<std::size_t>(kV) * cls.size(), kCold);
  for (std::size_t i = 0; i < cls.size(); ++i) c.logits[i * kV + cls[i]] = kHot;
  return c;
}

// One frame with the given values, `other` for every class not named.
inline CtcChunk frameOf(const std::map<int, float>& values, float other) {
  CtcChunk c;
  c.vocab = kV;
  c.frames = 1;
  c.logits.assign(kV, other);
  for (auto [k, v] : values) c.logits[k] = v;
  return c;
}

// `n` copies of class `cls`, appended to `out`.
inline void repeat(std::vector<int>& out, int cls, int n) { out.insert(out.end(), n, cls); }

inline std::vector<WordHit> stepAndFlush(OnlineAligner& a, const CtcChunk& c) {
  auto hits = a.step(c);
  auto rest = a.flush();
  hits.insert(hits.end(), rest.begin(), rest.end());
  return hits;
}

// An aligner that reports every word the committed path gives a frame: for the rules of the path
// itself, which the evidence a hit needs does not change.
inline OnlineAligner pathAligner(AlignGraph graph) {
  return OnlineAligner(std::move(graph), std::nullopt, std::nullopt, HitEvidence::anyFrame());
}

// Words of one token each: word i has token i + 1 and id 100 + i.
inline std::vector<WordEntry> singleTokenWords(int n) {
  std::vector<WordEntry> e;
  for (int i = 0; i < n; ++i) e.push_back({{i + 1}, 100 + i});
  return e;
}

}  // namespace td::test
