#pragma once
// The colour in which another reader of the task shows on the page.
#include <optional>
#include <string>

#include "ui/theme.h"

namespace td {

inline constexpr Color kReaderGrey{0xFF9E9E9E};

// A reader colour of the service ("#RRGGBB", "AARRGGBB"); grey kReaderGrey when absent or not hex.
Color hexColor(const std::optional<std::string>& text);

}  // namespace td
