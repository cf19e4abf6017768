// The token in the Secret Service. SecretService runs only under with_keyring.sh (a private bus and
// an unlocked keyring), KeyringPrompt under with_keyring.sh --no-login-keyring (no keyring at all,
// so every store raises the "new keyring" prompt, which nobody answers).
#include <gtest/gtest.h>

#include <libsecret/secret.h>
#include <sys/stat.h>

#include "auth/auth.h"
#include "auth/secret_store.h"
#include "core/log.h"
#include "support/loop.h"
#include "support/temp_dir.h"

namespace td {
namespace {

int fileMode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

bool keyringIdle(const Auth& auth) {
  return test::runUntil([&] { return !auth.prefs().keyringBusy(); });
}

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
    auto saved = auth.save("kr-token", 9, "Ani");
    ASSERT_TRUE(saved.done());  // served from memory at once, stored in the background
    EXPECT_EQ(auth.token(), "kr-token");
    ASSERT_TRUE(keyringIdle(auth));
    EXPECT_TRUE(auth.prefs().tokenInSecretService());
    const std::string file = test::TempDir::read(auth.prefs().filePath());
    EXPECT_EQ(file.find("kr-token"), std::string::npos);
    EXPECT_NE(file.find("tadarima_uid"), std::string::npos);
  }
  EXPECT_EQ(test::await(secret::lookup(kTokenKey)).value, "kr-token");

  auto again = test::await(Auth::load({tmp.path(), Prefs::Secrets::kAuto}));
  EXPECT_EQ(again.token(), "kr-token");
  EXPECT_EQ(again.authHeader().at("Authorization"), "Bearer kr-token");
  auto out = again.logout();
  ASSERT_TRUE(out.done());
  EXPECT_FALSE(again.isLoggedIn());
  ASSERT_TRUE(keyringIdle(again));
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
  EXPECT_EQ(file.find("\"tadarima_token\""), std::string::npos);
}

TEST_F(SecretService, ASignOutDuringTheMoveLeavesNoCopyBehind) {
  {
    auto fileOnly = test::await(Auth::load({tmp.path(), Prefs::Secrets::kOff}));
    test::await(fileOnly.save("old-file-token", 3, "Ani"));
  }
  auto auth = test::await(Auth::load({tmp.path(), Prefs::Secrets::kAuto}));
  ASSERT_TRUE(auth.prefs().keyringBusy());
  test::await(auth.logout());
  ASSERT_TRUE(keyringIdle(auth));
  EXPECT_EQ(test::await(secret::lookup(kTokenKey)).value, std::nullopt);
  auto again = test::await(Auth::load({tmp.path(), Prefs::Secrets::kAuto}));
  EXPECT_FALSE(again.isLoggedIn());
}

// A locked keyring is not unlocked behind a prompt at start: the start goes on signed out.
TEST_F(SecretService, ALockedKeyringIsNotUnlockedAtStart) {
  {
    auto auth = test::await(Auth::load({tmp.path(), Prefs::Secrets::kAuto}));
    test::await(auth.save("locked-token", 9, "Ani"));
    ASSERT_TRUE(keyringIdle(auth));
    ASSERT_TRUE(auth.prefs().tokenInSecretService());
  }
  GError* err = nullptr;
  ::SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &err);
  ASSERT_NE(service, nullptr) << (err ? err->message : "");
  SecretCollection* login = secret_collection_for_alias_sync(service, "default", SECRET_COLLECTION_NONE, nullptr, &err);
  ASSERT_NE(login, nullptr) << (err ? err->message : "");
  GList* objects = g_list_append(nullptr, login);
  EXPECT_GE(secret_service_lock_sync(service, objects, nullptr, nullptr, &err), 1) << (err ? err->message : "");
  g_list_free(objects);
  g_object_unref(login);
  g_object_unref(service);

  std::vector<std::string> lines;
  setLogSink([&](const std::string& l) { lines.push_back(l); });
  auto auth = test::await(Auth::load({tmp.path(), Prefs::Secrets::kAuto}));
  setLogSink(nullptr);
  EXPECT_FALSE(auth.isLoggedIn());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("locked"), std::string::npos);
  EXPECT_EQ(lines[0].find("locked-token"), std::string::npos);

  // Unlock again (the daemon's own way, no prompt) for the tests after this one.
  ASSERT_TRUE(g_spawn_command_line_sync("sh -c 'printf td-test | gnome-keyring-daemon --unlock >/dev/null'", nullptr,
                                        nullptr, nullptr, nullptr));
}

class KeyringPrompt : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv("TD_KEYRING_PROMPT_TEST")) GTEST_SKIP() << "needs with_keyring.sh --no-login-keyring";
    // The prompt stays up until the store's limit dismisses it.
    secret::setCallLimits(std::chrono::seconds(5), std::chrono::milliseconds(800));
    setLogSink([this](const std::string& l) { lines.push_back(l); });
  }
  void TearDown() override {
    setLogSink(nullptr);
    secret::setCallLimits(std::chrono::seconds(5), std::chrono::seconds(60));
  }
  test::TempDir tmp;
  std::vector<std::string> lines;
};

TEST_F(KeyringPrompt, NoSignInOrStartWaitsAndAnUnansweredPromptIsNotRaisedAgain) {
  const std::string dir = tmp.file("support");
  auto auth = test::await(Auth::load({dir, Prefs::Secrets::kAuto}));
  const int stores = secret::storesStarted();
  auto saved = auth.save("p-token", 4, "Ani");
  ASSERT_TRUE(saved.done());  // the sign-in goes on while the prompt is up
  EXPECT_EQ(auth.token(), "p-token");
  EXPECT_EQ(auth.authHeader().at("Authorization"), "Bearer p-token");
  EXPECT_TRUE(auth.prefs().keyringBusy());

  // The prompt times out: the token falls back to the private file, with one warning.
  ASSERT_TRUE(keyringIdle(auth));
  EXPECT_EQ(secret::storesStarted(), stores + 1);
  EXPECT_FALSE(auth.prefs().tokenInSecretService());
  EXPECT_NE(test::TempDir::read(auth.prefs().filePath()).find("p-token"), std::string::npos);
  EXPECT_EQ(fileMode(auth.prefs().filePath()), 0600);
  EXPECT_EQ(fileMode(dir), 0700);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Secret Service"), std::string::npos);
  EXPECT_EQ(lines[0].find("p-token"), std::string::npos);

  // The next start serves the file's token and raises no prompt; nor do other writes.
  auto next = test::await(Auth::load({dir, Prefs::Secrets::kAuto}));
  EXPECT_EQ(next.token(), "p-token");
  EXPECT_FALSE(next.prefs().keyringBusy());
  test::await(next.updateLocalName("Budi"));
  test::await(next.setAssetsReady());
  EXPECT_EQ(secret::storesStarted(), stores + 1);

  // The next sign-in asks again; the file then holds only the new token.
  test::await(next.logout());
  EXPECT_EQ(test::TempDir::read(next.prefs().filePath()).find("p-token"), std::string::npos);
  auto again = next.save("p-token-2", 4, "Ani");
  ASSERT_TRUE(again.done());
  EXPECT_EQ(secret::storesStarted(), stores + 2);
  ASSERT_TRUE(keyringIdle(next));
  const std::string file = test::TempDir::read(next.prefs().filePath());
  EXPECT_NE(file.find("p-token-2"), std::string::npos);
  EXPECT_EQ(file.find("\"p-token\""), std::string::npos);
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace td
