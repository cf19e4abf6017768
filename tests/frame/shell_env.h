#pragma once
// The shell and home tab tests, on the widget fixture: a signed-in session (user 7, token "tok-7")
// against a fresh fake service that answers every endpoint, in a context of the test's own, with the
// app-wide link service at its start.
#include "support/widget_fixture.h"

namespace td::test {

class SessionTest : public SignedInTest {
protected:
  void SetUp() override;
};

}  // namespace td::test
