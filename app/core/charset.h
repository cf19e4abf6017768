#pragma once
// Decoding an answer body to text by the charset its Content-Type names. Without a charset,
// "application/json" is UTF-8 and anything else Latin-1. Malformed bytes become U+FFFD.
#include <string>
#include <string_view>

namespace td {

std::string decodeBody(std::string_view bytes, std::string_view contentType);
// The lower-cased value of the "charset" parameter, or "" when there is none.
std::string charsetOf(std::string_view contentType);
std::string latin1ToUtf8(std::string_view bytes);

}  // namespace td
