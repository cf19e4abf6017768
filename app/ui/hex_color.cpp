/*
 * Colour text is stripped down to bare digits and read as one hex number; input that can't be read
 * that way gives the caller's fallback.
 */
#include "ui/hex_color.h"

#include <charconv>
#include <cstdint>

namespace td::ui {

Color colorFromHex(const std::optional<std::string>& text, Color fallback, LongHex longer) {
  if (!text) return fallback;
  std::string s = *text;
  if (auto hash = s.find('#'); hash != std::string::npos) s.erase(hash, 1);
  constexpr const char* kSpace = " \t\n\r\f\v";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string::npos) return fallback;
  s = s.substr(first, s.find_last_not_of(kSpace) - first + 1);
  // Six digits gain an opaque alpha, so "A33A2A" reads as FFA33A2A; other lengths stay unpadded.
  if (s.size() == 6) s = "FF" + s;
  if (s.size() > 8 && longer == LongHex::fallback) return fallback;
  // from_chars takes no sign: "-1" and "+a33a2a" are unreadable. Past sixteen digits it overflows.
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
  if (ec != std::errc() || end != s.data() + s.size()) return fallback;
  // Keeps the low 32 bits: "12FFA33A2A" gives 0xFFA33A2A.
  return Color{static_cast<std::uint32_t>(value & 0xFFFFFFFFu)};
}

}  // namespace td::ui
