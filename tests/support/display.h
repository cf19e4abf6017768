#pragma once
// The display of a widget test program.
#include <gtest/gtest.h>

namespace td::test {

// Starts GTK on the display. A program that needs one and finds none ends at once (status 1) with a
// message that says what is missing, rather than passing with its widget tests skipped.
void startGtkOrExit();

// The same before the first test, for a program that starts GTK no other way:
//   const auto* env = ::testing::AddGlobalTestEnvironment(new test::DisplayEnvironment);
class DisplayEnvironment : public ::testing::Environment {
public:
  void SetUp() override { startGtkOrExit(); }
};

}  // namespace td::test
