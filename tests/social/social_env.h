#pragma once
// The direct-message and notification tests, on the widget fixture: a signed-in session, and a
// navigator in a window with keys sent to its focus.
#include <gdk/gdk.h>

#include "support/widget_fixture.h"

namespace td::test {

class ScreensTest : public ScreensOn<SignedInTest> {
protected:
  void tapOn(Gtk::Widget& w) { tap(&w); }
  // A key press and release on the window's focus (the keymap's hardware code).
  void key(guint keyval, GdkModifierType state = GdkModifierType(0)) {
    pressKey(GTK_WIDGET(window().gobj()), keyval, state);
    settle();
  }
};

}  // namespace td::test
