/*
 * Chooses three odd box widths, narrower first, whose combined variance approximates a Gaussian's.
 */
#include "ui/box_blur.h"

#include <cmath>
#include <cstddef>

namespace td::ui {

std::array<int, 3> gaussianBoxWidths(double sigma) {
  constexpr int n = 3;
  const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = static_cast<int>(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  // The number of narrow passes. Sigma 2 has ideal 4.12, so wl 3, wu 5, m 1.5 rounded to 2: widths
  // 3, 3, 5.
  const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4);
  const int m = static_cast<int>(std::lround(mIdeal));
  std::array<int, 3> out{};
  for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = i < m ? wl : wu;
  return out;
}

}  // namespace td::ui
