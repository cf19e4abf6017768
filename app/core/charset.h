#pragma once
// Decoding an answer body to text by the charset its Content-Type names. Without a charset,
// "application/json" is UTF-8 and anything else Latin-1. Malformed bytes become U+FFFD.
// And the length of a text in UTF-16 units, the measure of the length rules on names and texts.
#include <cstddef>
#include <string>
#include <string_view>

namespace td {

std::string decodeBody(std::string_view bytes, std::string_view contentType);
// Whether decodeBody reads a body of `contentType` as UTF-8 (then valid UTF-8 comes out as it went
// in, and a reader that checks UTF-8 itself may read the bytes in place).
bool readsAsUtf8(std::string_view contentType);
// The lower-cased value of the "charset" parameter, or "" when there is none.
std::string charsetOf(std::string_view contentType);
std::string latin1ToUtf8(std::string_view bytes);

// UTF-16 code units of UTF-8 `text`: one per character, two beyond U+FFFF (most emoji); a combining
// mark is a character of its own. Malformed bytes count as the U+FFFD that replaces them.
std::size_t utf16Length(std::string_view text);

}  // namespace td
