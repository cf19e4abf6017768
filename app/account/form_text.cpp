#include "account/form_text.h"

#include <cstdint>

namespace td {

namespace {

// The code point at `i` and its length in bytes; a byte that starts no valid sequence is U+FFFD of
// length 1.
char32_t decodeAt(std::string_view s, std::size_t i, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  length = 1;
  if (b0 < 0x80) return b0;
  std::size_t n = 0;
  char32_t cp = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0)
    n = 2, cp = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0)
    n = 3, cp = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0)
    n = 4, cp = b0 & 0x07, min = 0x10000;
  else
    return 0xFFFD;
  if (i + n > s.size()) return 0xFFFD;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  length = n;
  return cp;
}

// Unicode White_Space and the byte-order mark.
bool isTrimSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
         c == 0xFEFF;
}

// What "\s" of the address pattern stands for: the same set without U+0085.
bool isPatternSpace(char32_t c) { return c != 0x85 && isTrimSpace(c); }

}  // namespace

std::string trimText(std::string_view text) {
  std::size_t begin = 0, end = 0, i = 0;
  bool seen = false;
  while (i < text.size()) {
    std::size_t len = 0;
    const char32_t c = decodeAt(text, i, len);
    if (!isTrimSpace(c)) {
      if (!seen) begin = i, seen = true;
      end = i + len;
    }
    i += len;
  }
  return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::size_t codePoints(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    std::size_t len = 0;
    decodeAt(text, i, len);
    i += len;
  }
  return count;
}

std::string digitsOf(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

std::string withoutSeparators(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    const char32_t c = decodeAt(text, i, len);
    if (c != '+' && c != '-' && !isPatternSpace(c)) out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

bool isEmailShape(std::string_view text) {
  // Local part, then the domain: it needs a dot with at least one character on each side.
  std::size_t local = 0, domain = 0;
  bool at = false, innerDot = false, lastWasDot = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    const char32_t c = decodeAt(text, i, len);
    i += len;
    if (isPatternSpace(c)) return false;
    if (c == '@') {
      if (at || local == 0) return false;
      at = true;
      continue;
    }
    if (!at) {
      ++local;
      continue;
    }
    // A dot counts once a character follows it, and only when one stood before it.
    if (lastWasDot) innerDot = true;
    lastWasDot = c == '.' && domain > 0;
    ++domain;
  }
  return at && innerDot;
}

}  // namespace td
