/*
 * Shortens a UTF-8 text for display, repairing invalid bytes first so that the loop can step by
 * whole characters.
 */
#include "ui/short_text.h"

#include <glib.h>

namespace td::ui {

std::string shortText(std::string_view utf8, std::size_t maxChars, bool oneLine) {
  // Invalid bytes would make GTK refuse the text: each becomes U+FFFD.
  gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
  std::string out;
  const gchar* p = valid;
  for (std::size_t chars = 0; *p && chars < maxChars; p = g_utf8_next_char(p), ++chars) {
    const gunichar c = g_utf8_get_char(p);
    if (oneLine && (c == '\n' || c == '\r' || c == '\t' || c == 0x2028 || c == 0x2029))
      out += ' ';
    else
      out.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
  }
  // Text left over means it was cut. The ellipsis comes on top of the limit: "abcdef" at 3 gives
  // "abc…".
  const bool cut = *p != '\0';
  g_free(valid);
  if (cut) out += "\xE2\x80\xA6";
  return out;
}

}  // namespace td::ui
