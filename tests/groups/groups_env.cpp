/*
 * Puts the shared engine choice and app configuration into a known state.
 */
#include "groups_env.h"

#include "frame/app_config.h"
#include "frame/settings.h"

namespace td::test {

void SessionFixture::SetUp() {
  SignedInTest::SetUp();
  Settings::engine = EngineMode::onDevice;
  AppConfig::current.reset();
}

}  // namespace td::test
