#pragma once
// Scrolling that follows the keyboard, the same on every screen.
//
// A scrolled window takes the keyboard itself, to scroll by keys, when nothing inside it takes it;
// GTK draws nothing for that, so the stop was invisible (a dialog's text, a chat's messages). Once the
// theme is installed, a scrolled window is a stop of its own only while it has something to scroll,
// and shows a ring while it holds the focus.

namespace td::ui {

// Installed with the theme.
void scrollPanesShowTheirFocus();

}  // namespace td::ui
