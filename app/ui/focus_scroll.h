#pragma once
// Scrolling that follows the keyboard, the same on every screen.
//
// A scrolled window takes the keyboard itself, to scroll by keys, when nothing inside it takes it;
// GTK draws nothing for that, so the stop was invisible (a dialog's text, a chat's messages). Once the
// theme is installed, a scrolled window is a stop of its own only while it has something to scroll,
// and shows a ring while it holds the focus.
//
// A bar floating over the bottom of a view (the main shell's) hides what scrolls under it: the
// scrolled window brings a focused control into its view, which runs on under the bar.
// BottomClearance scrolls it on up, clear of the bar.
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

namespace td::ui {

// Installed with the theme.
void scrollPanesShowTheirFocus();

// While it lives: a control inside a scrolled window of `area` that takes the keyboard focus is
// scrolled up when it would lie in the bottom `covered` px of `area`, once the scrolled window (or
// a lazy list) has brought it into view. A control taller than what is left in view is not moved.
class BottomClearance {
public:
  BottomClearance(Gtk::Widget& area, int covered);
  ~BottomClearance();
  BottomClearance(const BottomClearance&) = delete;
  BottomClearance& operator=(const BottomClearance&) = delete;

private:
  void watchWindow();
  // Scrolls `focus` clear of the bottom.
  void clear(Gtk::Widget& focus);

  Gtk::Widget& area_;
  int covered_;
  sigc::connection hierarchy_, setFocus_;
};

}  // namespace td::ui
