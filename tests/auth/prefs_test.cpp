// The preference file: typed values, atomic writes, modes, and the fallback without a Secret Service.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "auth/auth.h"
#include "auth/prefs.h"
#include "core/log.h"
#include "support/loop.h"
#include "support/temp_dir.h"

namespace td {
namespace {

int modeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d)) out.emplace_back(n);
    g_dir_close(d);
  }
  return out;
}

TEST(Prefs, TypedValuesSurviveReopenInPrivateFile) {
  test::TempDir tmp;
  const std::string dir = tmp.file("support");  // created by the store
  {
    auto p = test::await(Prefs::open({dir, Prefs::Secrets::kOff}));
    test::await(p->setString("tadarima_name", "Ani"));
    test::await(p->setInt("tadarima_uid", 7));
    test::await(p->setBool("tadarima_assets_ready", true));
    test::await(p->setString("tadarima_app_config", "{}"));
    test::await(p->remove("tadarima_app_config"));
  }
  auto p = test::await(Prefs::open({dir, Prefs::Secrets::kOff}));
  EXPECT_EQ(p->getString("tadarima_name"), "Ani");
  EXPECT_EQ(p->getInt("tadarima_uid"), 7);
  EXPECT_EQ(p->getBool("tadarima_assets_ready"), true);
  EXPECT_FALSE(p->containsKey("tadarima_app_config"));
  EXPECT_EQ(p->getString("missing"), std::nullopt);
  // A key read as another type than it holds is a failure, not a silent absence.
  EXPECT_THROW(p->getInt("tadarima_name"), StateError);
  EXPECT_THROW(p->getString("tadarima_uid"), StateError);

  EXPECT_EQ(modeOf(dir), 0700);
  EXPECT_EQ(modeOf(p->filePath()), 0600);
  EXPECT_EQ(entries(dir), std::vector<std::string>{"preferences.json"});  // no temporary left behind
}

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Whether the file at `path` is still the one `watch` was linked to (a rewrite renames a new file
// over the path; the link keeps the old one, so its number is not reused).
bool sameFile(const std::string& path, const std::string& watch) { return inodeOf(path) == inodeOf(watch); }

// A value stored again as it is leaves the file alone; a changed one (or another type) replaces it.
TEST(Prefs, StoringTheSameValueAgainDoesNotRewriteTheFile) {
  test::TempDir tmp;
  auto p = test::await(Prefs::open({tmp.file("support"), Prefs::Secrets::kOff}));
  test::await(p->setString("tadarima_app_config", "{\"min_build\":3}"));
  test::await(p->setInt("tadarima_uid", 1));
  const std::string watch = tmp.file("watch");
  auto relink = [&] {
    ::unlink(watch.c_str());
    ASSERT_EQ(::link(p->filePath().c_str(), watch.c_str()), 0);
  };
  relink();
  test::await(p->setString("tadarima_app_config", "{\"min_build\":3}"));
  test::await(p->setInt("tadarima_uid", 1));
  EXPECT_TRUE(sameFile(p->filePath(), watch));
  test::await(p->setString("tadarima_app_config", "{\"min_build\":4}"));
  EXPECT_FALSE(sameFile(p->filePath(), watch));
  relink();
  test::await(p->setBool("tadarima_uid", true));
  EXPECT_FALSE(sameFile(p->filePath(), watch));
  auto again = test::await(Prefs::open({tmp.file("support"), Prefs::Secrets::kOff}));
  EXPECT_EQ(again->getString("tadarima_app_config"), "{\"min_build\":4}");
  EXPECT_EQ(again->getBool("tadarima_uid"), true);
}

TEST(Prefs, UnreadableFileFailsTheOpen) {
  test::TempDir tmp;
  ASSERT_TRUE(g_file_set_contents(tmp.file("preferences.json").c_str(), "{not json", -1, nullptr));
  auto task = Prefs::open({tmp.path(), Prefs::Secrets::kOff});
  test::runUntil([&] { return task.done(); });
  EXPECT_TRUE(task.error());
}

// Runs with DBUS_SESSION_BUS_ADDRESS pointing nowhere (see CMakeLists.txt).
TEST(Prefs, WithoutSecretServiceTheTokenStaysInTheFileWithOneWarning) {
  if (std::getenv("TD_KEYRING_TEST")) GTEST_SKIP() << "a Secret Service is running";
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/td-bus", TRUE);
  std::vector<std::string> lines;
  setLogSink([&](const std::string& l) { lines.push_back(l); });
  test::TempDir tmp;
  for (int i = 0; i < 2; ++i) {
    auto auth = test::await(Auth::load({tmp.path(), Prefs::Secrets::kAuto}));
    EXPECT_FALSE(auth.prefs().tokenInSecretService());
    test::await(auth.save("s3cret-token", 5, "Ani"));
    EXPECT_EQ(auth.token(), "s3cret-token");
    ASSERT_TRUE(test::runUntil([&] { return !auth.prefs().keyringBusy(); }));
    EXPECT_NE(test::TempDir::read(auth.prefs().filePath()).find("s3cret-token"), std::string::npos);
    EXPECT_EQ(modeOf(auth.prefs().filePath()), 0600);
  }
  setLogSink(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Secret Service"), std::string::npos);
  EXPECT_EQ(lines[0].find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace td
