#pragma once
// The account tests, on the widget fixture: a signed-out session in a private preference store with
// the fake service as the base URL, in a context of the test's own.
#include <string>
#include <vector>

#include "support/widget_fixture.h"

namespace td::test {

class AccountTest : public FakeServiceTest {
protected:
  // The paths of the requests the fake saw, in order, for those under "/auth" and "/me".
  std::vector<std::string> accountCalls() const;
};

}  // namespace td::test
