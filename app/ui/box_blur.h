#pragma once
// The blurs of the kit and the share card approximate a Gaussian by three box passes.
#include <array>

namespace td::ui {

// Widths (odd) of three box passes that together come closest to a Gaussian of `sigma` pixels.
std::array<int, 3> gaussianBoxWidths(double sigma);

}  // namespace td::ui
