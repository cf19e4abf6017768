#pragma once
// A signed-in session (user 7, token "tok-7") against a fresh fake service that answers every
// endpoint, for the shell and home tab tests; GTK only where a display is available.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "auth/auth.h"
#include "fake_service/fake_service.h"
#include "fake_service/routes/routes.h"

namespace td::test {

namespace routes = td::fake::routes;

// Initialises GTK and the theme once; false without a display.
bool gtkReady();

class SessionTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  fake::FakeService fake;
  std::string dir;
  std::optional<Auth> auth;
};

}  // namespace td::test
