/*
 * Converts bytes to UTF-8 by the charset in a content type, and measures text in UTF-16 units.
 * decodeBody either repairs the bytes as UTF-8, maps them as Latin-1 or hands them to GLib's
 * converter. With no charset named, application/json counts as UTF-8 and other types as Latin-1;
 * readsAsUtf8 makes the same choice without decoding, so the two must change together.
 */
#include "core/charset.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "core/gobj.h"

namespace td {

namespace {
std::string lower(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
  return r;
}
std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}
std::string validUtf8(std::string_view bytes) {
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return std::string(bytes);
  // Invalid bytes become U+FFFD. Embedded NULs fail the validation too and are replaced, so
  // reading the result as a C string cuts nothing off.
  GCharPtr fixed(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
  return std::string(fixed.get());
}
}  // namespace

// The first charset parameter wins; without one the result is empty. `text/html; Charset="UTF-8"`
// gives `utf-8`: name and value are trimmed and lowered, and the quotes dropped.
std::string charsetOf(std::string_view contentType) {
  size_t pos = 0;
  while ((pos = contentType.find(';', pos)) != std::string_view::npos) {
    ++pos;
    size_t end = contentType.find(';', pos);
    std::string_view param = contentType.substr(pos,
                                                end == std::string_view::npos ? std::string_view::npos : end - pos);
    size_t eq = param.find('=');
    if (eq != std::string_view::npos && lower(trim(param.substr(0, eq))) == "charset") {
      std::string v = trim(param.substr(eq + 1));
      // The size check keeps a lone quote, which is both front and back, from being stripped as a
      // pair.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return lower(v);
    }
  }
  return "";
}

std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Two bytes cover everything up to 0xFF: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
      // 0x29).
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool readsAsUtf8(std::string_view contentType) {
  const std::string charset = charsetOf(contentType);
  if (charset.empty()) return lower(trim(contentType.substr(0, contentType.find(';')))) == "application/json";
  return charset == "utf-8" || charset == "utf8";
}

std::string decodeBody(std::string_view bytes, std::string_view contentType) {
  std::string charset = charsetOf(contentType);
  if (charset.empty()) {
    std::string mime = lower(trim(contentType.substr(0, contentType.find(';'))));
    return mime == "application/json" ? validUtf8(bytes) : latin1ToUtf8(bytes);
  }
  if (charset == "utf-8" || charset == "utf8") return validUtf8(bytes);
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1" || charset == "us-ascii" ||
      charset == "ascii")
    return latin1ToUtf8(bytes);
  gsize written = 0;
  GError* err = nullptr;
  GCharPtr conv(g_convert_with_fallback(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", charset.c_str(),
                                        "\xEF\xBF\xBD", nullptr, &written, &err));
  // Bytes that are illegal in a known charset end here too, and the whole body is then read as
  // Latin-1.
  if (err) {
    g_error_free(err);
    return latin1ToUtf8(bytes);  // An unknown charset: read bytes as Latin-1 rather than lose them.
  }
  return validUtf8(std::string_view(conv.get(), written));
}

std::size_t utf16Length(std::string_view text) {
  // g_utf8_next_char trusts the lead byte for its step, so malformed text could carry the loop
  // past the end.
  const std::string valid = validUtf8(text);
  std::size_t units = 0;
  const char* end = valid.data() + valid.size();
  // Code points above 0xFFFF take a surrogate pair: "a" followed by U+1F600 counts 1 + 2 = 3.
  for (const char* p = valid.data(); p < end; p = g_utf8_next_char(p)) units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
  return units;
}

}  // namespace td
