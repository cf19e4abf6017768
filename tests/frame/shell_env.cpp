/*
 * Runs the signed-in setup, then clears link state earlier tests left.
 */
#include "shell_env.h"

#include "frame/deep_link_service.h"

namespace td::test {

void SessionTest::SetUp() {
  SignedInTest::SetUp();
  DeepLinkService::resetForTests();
}

}  // namespace td::test
