#include "shell_env.h"

#include "frame/app_config.h"
#include "frame/deep_link_service.h"
#include "frame/settings.h"
#include "notifications/notif_unread.h"

namespace td::test {

void SessionTest::SetUp() {
  SignedInTest::SetUp();
  Settings::engine = EngineMode::onDevice;
  AppConfig::current.reset();
  DeepLinkService::resetForTests();
  resetNotifUnread();
}

void SessionTest::TearDown() {
  SignedInTest::TearDown();
  AppConfig::current.reset();
}

}  // namespace td::test
