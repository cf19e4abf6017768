#pragma once
// PCM of tone sequences for the synthetic model: a tone at kSynthToneHz[token] makes the model emit
// that token; token 0 is silence.
#include <cmath>
#include <cstdint>
#include <vector>

#include "synth_model.h"

namespace td::test {

struct ToneSeg {
  int token;  // 0: silence
  int ms;
};

inline std::vector<std::uint8_t> tonePcm(const std::vector<ToneSeg>& segs, double amplitude = 0.25) {
  std::vector<std::uint8_t> pcm;
  for (const auto& s : segs) {
    const int n = s.ms * 16;
    for (int i = 0; i < n; ++i) {
      const double v = s.token ? amplitude * std::sin(2 * M_PI * kSynthToneHz[s.token] * i / 16000.0) : 0.0;
      const auto q = static_cast<std::int16_t>(std::lround(v * 32767));
      pcm.push_back(static_cast<std::uint8_t>(q & 0xff));
      pcm.push_back(static_cast<std::uint8_t>((q >> 8) & 0xff));
    }
  }
  return pcm;
}

}  // namespace td::test
