#pragma once
// The per-frame log-probabilities of one feed: frames × vocab values, frame-major.
#include <vector>

namespace td {

struct CtcChunk {
  std::vector<float> logits;
  int frames = 0;
  int vocab = 0;
};

}  // namespace td
