/*
 * Clamps before the cast, so 1e308 becomes 1000000000 and -2.5 becomes -3.
 */
#include "core/whole_number.h"

#include <algorithm>
#include <cmath>

namespace td {

std::int64_t roundedWhole(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int64_t>(std::round(std::clamp(v, -kWholeLimit, kWholeLimit)));
}

}  // namespace td
