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
// Longer than any word: a run of characters without a break opportunity past this is a link or a
// held key, which a label that wraps breaks by characters (see setShownText).
inline constexpr std::size_t kLongestWord = 100;
// A label that wraps a text longer than kMaxShownChars is never narrower than this many characters.
inline constexpr std::size_t kNarrowestChars = 16;

// How much of a text a label shows: the defaults above, or more for a text that is there to be read
// whole in a label that wraps (a message: at most short_text.h's kMessageChars).
struct ShownBounds {
  std::size_t chars = kMaxShownChars;
  std::size_t lines = kMaxShownLines;
};

// `text` as a label shows it: valid UTF-8 (a broken sequence becomes U+FFFD), at most
// `bounds.chars` characters on at most `bounds.lines` lines; a text cut short ends in "…" (counted
// among those characters).
std::string shownText(std::string_view text, ShownBounds bounds = {});

// Whether valid UTF-8 `text` holds more than `longest` characters in a row without a line break
// opportunity (as Pango finds them).
bool holdsRunLongerThan(std::string_view text, std::size_t longest = kLongestWord);

// `text` (as shownText makes it) into `label` as plain text, never markup. From then on the label
// keeps to these bounds whichever way its text is set later (set_text, set_label), markup aside:
// - a label that does not wrap is ellipsized at its end, unless its ellipsis was chosen otherwise;
//   setting it to wrap takes that ellipsis away again (Pango keeps an ellipsized paragraph to one
//   line), unless its lines are limited (set_lines);
// - a label that wraps breaks a word too long for its line (its narrowest width is then one
//   character, not its longest word), unless its wrap mode was chosen before;
// - a label that so wraps by words and characters wraps by characters alone while its text holds a
//   run of more than kLongestWord characters without a break opportunity: Pango seeks the end of
//   the word from every line it breaks inside it, and a label measures its narrowest width at one
//   character a line, so 5,000 such characters held the main loop for seconds;
// - a label holding a text longer than kMaxShownChars (one given wider bounds: a message) is never
//   narrower than kNarrowestChars characters, unless its width in characters was chosen: measured
//   at one character a line, 5,000 characters in words took a label 60 ms, at 16 a tenth of it.
// `ellipsize` false leaves the ellipsis alone: Pango ellipsizes a letter-spaced line given exactly
// the natural width GTK measured for it (a pixel short), so the kit leaves such labels (short
// capitals of its own) whole. `bounds` stay the label's for the texts set on it later.
void setShownText(Gtk::Label& label, const std::string& text, bool ellipsize = true, ShownBounds bounds = {});

}  // namespace td::ui
