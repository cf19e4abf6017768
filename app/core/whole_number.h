#pragma once
// A real number the service sends, shown as a whole one (a percentage "to the nearest whole
// number"): rounded half away from zero and held within ±kWholeLimit; NaN and the infinities are 0.
// Casting a double past the integer range is undefined (a percent of 1e308 came out as
// -9223372036854775808), and no percentage shown is worth more digits than these.
#include <cstdint>

namespace td {

inline constexpr double kWholeLimit = 1e9;

std::int64_t roundedWhole(double v);

}  // namespace td
