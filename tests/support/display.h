#pragma once
// The display of a widget test program.
#include <gtest/gtest.h>

namespace td::test {

// Starts GTK on the display. A program that needs one and finds none ends at once (status 1) with a
// message that says what is missing, rather than passing with its widget tests skipped.
void startGtkOrExit();

// The programs of a test run share one X server without a window manager, where the keyboard
// focus follows the pointer: another program's window mapped over this one's takes the focus away
// (and Tab then stays on the focused control), and gives it back when it goes. So each program is
// its own desktop: the toplevel window mapped last holds the keyboard, and the server's focus
// changes are not passed on. Called once GTK has started (startGtkOrExit calls it).
void keepKeyboardFocusInProcess();

// The same before the first test, for a program that starts GTK no other way:
//   const auto* env = ::testing::AddGlobalTestEnvironment(new test::DisplayEnvironment);
class DisplayEnvironment : public ::testing::Environment {
public:
  void SetUp() override { startGtkOrExit(); }
};

}  // namespace td::test
