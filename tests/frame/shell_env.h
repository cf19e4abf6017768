#pragma once
// The shell and home tab tests, on the widget fixture: a signed-in session (user 7, token "tok-7")
// against a fresh fake service that answers every endpoint, with the engine on the device and the
// app-wide link service, remote configuration and unread count at their start.
#include "support/widget_fixture.h"

namespace td::test {

class SessionTest : public SignedInTest {
protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace td::test
