/*
 * Turns word id lists into plain vectors, integers into text and doubles into whole numbers, with
 * halves going away from zero: 2.5 gives 3 and -2.5 gives -3.
 */
#pragma once
// Small helpers shared by the files of ReadingScreenState.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "api/base.h"

namespace td::reading_detail {

inline std::vector<std::int64_t> idsOf(const api::WordIds& list) {
  std::vector<std::int64_t> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list.at(i));
  return out;
}

inline std::string num(std::int64_t n) { return std::to_string(n); }

inline int roundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace td::reading_detail
