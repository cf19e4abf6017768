#pragma once
// The group screens' tests, on the widget fixture: a signed-in session in a context of its own, and a
// navigator in a window to push screens on.
#include "support/widget_fixture.h"

namespace td::test {

// A session against the fake service, without widgets.
using SessionFixture = SignedInTest;

// With a navigator in a window.
using ScreenFixture = ScreensOn<SessionFixture>;

}  // namespace td::test
