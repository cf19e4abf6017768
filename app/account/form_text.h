#pragma once
// The checks the account forms make on what was typed. Lengths count code points, and trimming
// removes Unicode white space (a no-break or ideographic space pasted around a name does not count).
#include <cstddef>
#include <string>
#include <string_view>

namespace td {

// The text without the white space at either end (tab to carriage return, space, U+0085, U+00A0,
// U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF).
std::string trimText(std::string_view text);
// Code points of UTF-8 text; a byte that starts no valid sequence counts as one.
std::size_t codePoints(std::string_view text);
// Only the characters 0 to 9, in order.
std::string digitsOf(std::string_view text);
// The text without "+", "-" and white space.
std::string withoutSeparators(std::string_view text);
// The whole text is one or more characters that are neither "@" nor white space, "@", more such
// characters, a dot, more such characters. One pass, no backtracking, whatever the length.
bool isEmailShape(std::string_view text);

}  // namespace td
