#pragma once
// Texts as labels show them. A text from the service or another user may be of any length: a label
// of a million characters grew past what the X server can draw (BadAlloc on a shared-memory image,
// which GDK's X error handler answers by ending the program), and laying such a text out stalls the
// UI for seconds. So the kit's labels (styledLabel, setStyledText) cut every text to a sane length,
// and one that stands on one line is ellipsized.
#include <gtkmm/label.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace td::ui {

inline constexpr std::size_t kMaxShownChars = 1000;
inline constexpr std::size_t kMaxShownLines = 40;

// `text` as a label shows it: valid UTF-8 (a broken sequence becomes U+FFFD), at most
// kMaxShownChars characters on at most kMaxShownLines lines (or the bounds given); a text cut short
// ends in "…" (counted among those characters).
std::string shownText(std::string_view text, std::size_t maxChars = kMaxShownChars,
                      std::size_t maxLines = kMaxShownLines);

// `text` (as shownText makes it) into `label` as plain text, never markup. From then on the label
// keeps to these bounds whichever way its text is set later (set_text, set_label), markup aside:
// - a label that does not wrap is ellipsized at its end, unless its ellipsis was chosen otherwise;
//   setting it to wrap takes that ellipsis away again (Pango keeps an ellipsized paragraph to one
//   line), unless its lines are limited (set_lines);
// - a label that wraps breaks a word too long for its line (its narrowest width is then one
//   character, not its longest word), unless its wrap mode was chosen before.
// `ellipsize` false leaves the ellipsis alone: Pango ellipsizes a letter-spaced line given exactly
// the natural width GTK measured for it (a pixel short), so the kit leaves such labels (short
// capitals of its own) whole.
void setShownText(Gtk::Label& label, const std::string& text, bool ellipsize = true);

// Wider bounds for `label`, which shows a text whole and wrapped (a message, a notification's body):
// from now on its texts, however they are set, are cut at `maxChars` characters and `maxLines`
// lines instead of a label's. Set before its text.
void allowLongText(Gtk::Label& label, std::size_t maxChars, std::size_t maxLines);

}  // namespace td::ui
