#pragma once
// The personal reading tests, on the widget fixture: a signed-in session in a context of its own with
// the engine on the service, a navigator in a window to push screens on, and a fixed
// time zone or wall clock where a test needs one.
#include <optional>
#include <string>

#include "support/widget_fixture.h"

namespace td::test {

// Sets TZ for the life of the value (and back after).
class ScopedZone {
public:
  explicit ScopedZone(const char* zone);
  ~ScopedZone();

private:
  std::optional<std::string> old_;
};

// A fixed wall clock for the life of the value (epochMillis).
class ScopedNow {
public:
  explicit ScopedNow(const std::string& isoUtc);
  ~ScopedNow();
};

// A session against the fake service, without widgets.
class SessionFixture : public SignedInTest {
protected:
  void SetUp() override;
};

// With a navigator in a window.
using ScreenFixture = ScreensOn<SessionFixture>;

}  // namespace td::test
