// The token in the Secret Service. Runs only under with_keyring.sh (a private bus and keyring).
#include <gtest/gtest.h>

#include "auth/auth.h"
#include "auth/secret_store.h"
#include "support/loop.h"
#include "auth/temp_dir.h"

namespace td {
namespace {

class SecretService : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv("TD_KEYRING_TEST")) GTEST_SKIP() << "needs with_keyring.sh";
    test::await(secret::clear(kTokenKey));
  }
  test::TempDir tmp;
};

TEST_F(SecretService, TokenLivesThereAndNotInTheFile) {
  {
    auto auth = test::await(Auth::load({tmp.path(), Prefs::Secrets::kAuto}));
    ASSERT_TRUE(auth.prefs().tokenInSecretService());
    test::await(auth.save("kr-token", 9, "Ani"));
    EXPECT_EQ(auth.token(), "kr-token");
    const std::string file = test::TempDir::read(auth.prefs().filePath());
    EXPECT_EQ(file.find("kr-token"), std::string::npos);
    EXPECT_NE(file.find("tadarima_uid"), std::string::npos);
  }
  EXPECT_EQ(test::await(secret::lookup(kTokenKey)).value, "kr-token");

  auto again = test::await(Auth::load({tmp.path(), Prefs::Secrets::kAuto}));
  EXPECT_EQ(again.token(), "kr-token");
  EXPECT_EQ(again.authHeader().at("Authorization"), "Bearer kr-token");
  test::await(again.logout());
  EXPECT_FALSE(again.isLoggedIn());
  const auto after = test::await(secret::lookup(kTokenKey));
  EXPECT_TRUE(after.answered);
  EXPECT_EQ(after.value, std::nullopt);
}

TEST_F(SecretService, TokenLeftInTheFileMovesIn) {
  {
    auto fileOnly = test::await(Auth::load({tmp.path(), Prefs::Secrets::kOff}));
    test::await(fileOnly.save("old-file-token", 3, "Ani"));
  }
  auto auth = test::await(Auth::load({tmp.path(), Prefs::Secrets::kAuto}));
  // The file serves the token at once; the move finishes in the background.
  EXPECT_EQ(auth.token(), "old-file-token");
  EXPECT_EQ(auth.userId(), 3);
  ASSERT_TRUE(test::runUntil([&] { return auth.prefs().tokenInSecretService(); }));
  EXPECT_EQ(auth.token(), "old-file-token");
  EXPECT_EQ(test::await(secret::lookup(kTokenKey)).value, "old-file-token");
  const std::string file = test::TempDir::read(auth.prefs().filePath());
  EXPECT_EQ(file.find("old-file-token"), std::string::npos);
  EXPECT_EQ(file.find("tadarima_token"), std::string::npos);
}

TEST_F(SecretService, ASignOutDuringTheMoveLeavesNoCopyBehind) {
  {
    auto fileOnly = test::await(Auth::load({tmp.path(), Prefs::Secrets::kOff}));
    test::await(fileOnly.save("old-file-token", 3, "Ani"));
  }
  auto auth = test::await(Auth::load({tmp.path(), Prefs::Secrets::kAuto}));
  test::await(auth.logout());
  test::runFor(std::chrono::milliseconds(1500));
  EXPECT_EQ(test::await(secret::lookup(kTokenKey)).value, std::nullopt);
  auto again = test::await(Auth::load({tmp.path(), Prefs::Secrets::kAuto}));
  EXPECT_FALSE(again.isLoggedIn());
}

}  // namespace
}  // namespace td
