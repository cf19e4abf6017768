#pragma once
// Colours the service sends as text.
#include <optional>
#include <string>

#include "ui/theme.h"

namespace td::ui {

// What a text of more than eight hex digits gives: the fallback, or the low eight of up to sixteen.
enum class LongHex { fallback, lowEightDigits };

// A colour text: "#RRGGBB" or six digits without the hash opaque; eight digits as ARGB; fewer digits
// as a number ("FFF" is 0x00000FFF). The first '#' is dropped and surrounding white space ignored.
// Absent, empty or not hex: `fallback`.
Color colorFromHex(const std::optional<std::string>& text, Color fallback, LongHex longer = LongHex::fallback);

}  // namespace td::ui
