#pragma once
// The group screens' tests, on the widget fixture: a signed-in session with the engine on the
// device and no remote configuration, and a navigator in a window to push screens on.
#include "support/widget_fixture.h"

namespace td::test {

// A session against the fake service, without widgets.
class SessionFixture : public SignedInTest {
protected:
  void SetUp() override;
};

// With a navigator in a window.
using ScreenFixture = ScreensOn<SessionFixture>;

}  // namespace td::test
