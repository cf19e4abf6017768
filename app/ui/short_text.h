#pragma once
// Texts that other users and the service choose, made safe to lay out: at most `maxChars`
// characters (a label of a million characters ended the program on an X error), cut at a character
// and ended with "…" when cut; on one line, line breaks and tabs become spaces.
#include <cstddef>
#include <string>
#include <string_view>

namespace td::ui {

inline constexpr std::size_t kLineChars = 200;      // a name, a title, a preview line
inline constexpr std::size_t kMessageChars = 5000;  // a message's or a notification's text
inline constexpr std::size_t kMessageLines = 200;   // and its lines, where it is shown whole

std::string shortText(std::string_view utf8, std::size_t maxChars, bool oneLine);

}  // namespace td::ui
