// The forced-update and About pages' logic, without a display.
#include <gtest/gtest.h>

#include "fake_url_launcher.h"
#include "frame/about_screen.h"
#include "frame/force_update_screen.h"
#include "net/net.h"
#include "support/loop.h"

namespace td {
namespace {

// Checks which texts and addresses the two pages choose, using their state classes alone and a
// launcher that records what it is asked to open. Work that runs as a task is followed by a turn
// of the event loop before its result is read. The base URL and the version source are
// process-wide, so each test that sets one clears it at the end.
TEST(ForceUpdateScreenState, MessageAndStoreLink) {
  AppConfig config;
  config.minBuild = 42;
  test::FakeUrlLauncher launcher;
  EXPECT_EQ(ForceUpdateScreenState(config, launcher.opener()).message(),
            "Versi baru tersedia. Mohon perbarui aplikasi untuk melanjutkan.");
  config.message = "Versi 2 wajib dipasang";
  ForceUpdateScreenState state(config, launcher.opener());
  EXPECT_EQ(state.message(), "Versi 2 wajib dipasang");
  EXPECT_FALSE(ForceUpdateScreenState::canClose());

  setBaseUrl(std::string("https://tadarima.example"));
  launcher.accept = false;  // a refusing handler changes nothing and raises nothing
  state.update();
  test::drain();
  // The address is recorded although the launcher refused it, and the single entry shows that
  // update() did not try again.
  EXPECT_EQ(launcher.opened, std::vector<std::string>{"https://tadarima.example"});
  setBaseUrl(std::nullopt);
}

TEST(AboutScreenState, RowsOpenTheirAddressesOnTheBaseUrl) {
  setBaseUrl(std::string("https://tadarima.example:8443"));
  auto rows = AboutScreenState::rows();
  ASSERT_EQ(rows.size(), 4u);
  // The title is the bare host, while the address below keeps the scheme and port 8443.
  EXPECT_EQ(rows[0].title, "tadarima.example");
  EXPECT_EQ(rows[0].address, "https://tadarima.example:8443");
  EXPECT_EQ(rows[1].title, "Kebijakan privasi");
  EXPECT_EQ(rows[1].address, "https://tadarima.example:8443/privacy");
  EXPECT_EQ(rows[2].subtitle, "Catatan pembaruan tiap versi");
  EXPECT_EQ(rows[2].address, "https://tadarima.example:8443/pembaruan");
  EXPECT_EQ(rows[3].title, "Atribusi & lisensi");
  EXPECT_FALSE(rows[3].address);  // the sheet, no address
  setBaseUrl(std::nullopt);
}

TEST(AboutScreenState, VersionIsReadOncePerProcess) {
  EXPECT_EQ(AboutScreenState::versionLine(AppVersionInfo{"1.4.2", 57}), "Versi 1.4.2 (build 57)");
  EXPECT_EQ(AboutScreenState::versionLine(std::nullopt), "Versi");

  int reads = 0;
  AboutScreenState::setVersionSource([&]() -> Task<std::optional<AppVersionInfo>> {
    ++reads;
    co_return AppVersionInfo{"2.0.0", 3};
  });
  auto first = AboutScreenState::versionInfo();
  // Asked for before the loop is run for the first call, yet one read must serve both.
  auto second = AboutScreenState::versionInfo();
  test::runUntil([&] { return first.done() && second.done(); });
  EXPECT_EQ(reads, 1);

  // An unreadable version gives the bare line.
  AboutScreenState::setVersionSource([]() -> Task<std::optional<AppVersionInfo>> {
    throw Exception("no package info");
    // Never reached, but it makes the lambda a coroutine, so the exception travels in the task
    // instead of leaving the call itself.
    co_return std::nullopt;
  });
  auto failed = AboutScreenState::versionInfo();
  test::runUntil([&] { return failed.done(); });
  EXPECT_FALSE(failed.error());
  AboutScreenState::setVersionSource(nullptr);
}

}  // namespace
}  // namespace td
