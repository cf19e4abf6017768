// The forced-update and About pages as widgets, on a real navigator.
#include <gtest/gtest.h>

#include <filesystem>

#include "fake_service/fake_service.h"
#include "fake_url_launcher.h"
#include "frame/about_screen.h"
#include "frame/force_update_screen.h"
#include "net/net.h"
#include "support/gtk_events.h"
#include "support/loop.h"
#include "support/widget_fixture.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/theme.h"

namespace td {
namespace {

// Shows the pages on an offscreen host, taps their controls and reads back labels, recorded
// addresses and the page stack. The host starts without a base page, so the first page a test
// pushes becomes the root. The process-wide base URL is set before each test and cleared after the
// host has closed.
class ScreenWidgets : public ::testing::Test {
protected:
  void SetUp() override { setBaseUrl(std::string("https://tadarima.example")); }
  void TearDown() override {
    host_.close();
    setBaseUrl(std::nullopt);
  }
  template <typename Make>
  void pushPage(Make make) {
    // The factories passed in capture the test's locals by reference, so the page must be built
    // during the drain that follows, while those locals still exist.
    spawn(nav_.push(ui::InstantRoute<>([make](ui::Navigator&) { return make(); })), "[test]");
    test::drain();
  }

  // Declared before host_ and so destroyed after it, because pages on the host are given this
  // launcher's opener.
  test::FakeUrlLauncher launcher_;
  test::ScreenHost host_{{.offscreen = true, .basePage = false}};
  // Initialised from host_, so it must stay declared after it.
  ui::Navigator& nav_ = host_.nav();
};

TEST_F(ScreenWidgets, ForcedUpdatePageStaysAndOpensTheStore) {
  ForceUpdateScreen* screen = nullptr;
  pushPage([&] {
    auto s = std::make_unique<ForceUpdateScreen>(AppConfig{}, launcher_.opener());
    // Ownership moves on with the return, so this raw pointer is good only as long as the page
    // exists.
    screen = s.get();
    return s;
  });
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->titleLabel().get_text(), "Perbarui Tadarima");
  EXPECT_EQ(screen->messageLabel().get_text(), "Versi baru tersedia. Mohon perbarui aplikasi untuk melanjutkan.");
  EXPECT_FALSE(screen->messageLabel().get_use_markup());

  EXPECT_TRUE(test::tap(screen->updateButton()));
  test::drain();
  EXPECT_EQ(launcher_.opened, std::vector<std::string>{"https://tadarima.example"});

  // The back action cannot close it: it is the root's only page.
  EXPECT_FALSE(nav_.pop());
  EXPECT_EQ(nav_.depth(), 1u);
  EXPECT_EQ(nav_.visiblePage(), screen);
}

TEST_F(ScreenWidgets, ServiceMessageIsShownAsPlainText) {
  AppConfig config;
  config.message = "<b>Perbarui</b> & lanjut";
  ForceUpdateScreen screen(config, launcher_.opener());
  // The tags must come back as typed. Read as Pango markup, the lone ampersand would not even
  // parse.
  EXPECT_EQ(screen.messageLabel().get_text(), "<b>Perbarui</b> & lanjut");
}

TEST_F(ScreenWidgets, UpdateBannerDrawsNothingAndRefreshesTheConfiguration) {
  fake::FakeService fake;
  fake.on("GET", "/app/config", fake::json(200, {{"min_build", 3}}));
  // Replaces the fixture's address so that the configuration request reaches the fake service.
  setBaseUrl(fake.baseUrl());
  char tmpl[] = "/tmp/td-banner-XXXXXX";
  std::string dir = g_mkdtemp(tmpl);
  auto prefs = test::await(Prefs::open(Prefs::Options{dir, Prefs::Secrets::kOff}));
  auto remote = std::make_shared<RemoteConfig>();
  {
    // The banner lives only for this block and the wait comes after it, so the refresh must be
    // able to finish through the shared prefs and remote without the widget.
    UpdateBanner banner(prefs, remote);
    EXPECT_EQ(banner.dismissedBuild(), 0);
    int minimum = 0, natural = 0;
    banner.get_preferred_height(minimum, natural);
    EXPECT_EQ(natural, 0);
  }
  ASSERT_TRUE(test::runUntil([&] { return remote->current.has_value(); }, std::chrono::seconds(5)));
  EXPECT_EQ(remote->current->minBuild, 3);
  EXPECT_EQ(prefs->getString(kAppConfigKey), R"({"min_build":3})");
  std::filesystem::remove_all(dir);
}

TEST_F(ScreenWidgets, AboutRowsOpenTheirAddressesAndTheSheet) {
  AboutScreenState::setVersionSource([]() -> Task<std::optional<AppVersionInfo>> {
    co_return AppVersionInfo{"1.0.0", 7};
  });
  // Becomes the root, so that About lies over another page.
  pushPage([] { return std::make_unique<Gtk::Label>("below"); });
  AboutScreen* about = nullptr;
  pushPage([&] {
    auto s = std::make_unique<AboutScreen>(launcher_.opener());
    about = s.get();
    return s;
  });
  ASSERT_NE(about, nullptr);
  ASSERT_TRUE(test::runUntil([&] { return about->versionLabel().get_text() == "Versi 1.0.0 (build 7)"; },
                             std::chrono::seconds(5)));

  auto& rows = about->rowWidgets();
  ASSERT_EQ(rows.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(test::tap(*rows[i]));
  test::drain();
  EXPECT_EQ(launcher_.opened, (std::vector<std::string>{"https://tadarima.example", "https://tadarima.example/privacy",
                                                        "https://tadarima.example/pembaruan"}));

  std::size_t depth = nav_.depth();
  EXPECT_TRUE(test::tap(*rows[3]));
  test::drain();
  EXPECT_EQ(launcher_.opened.size(), 3u);  // the sheet, no address
  ASSERT_EQ(nav_.depth(), depth + 1);
  // kindAt counts from 0: the label and About make the depth 2, so the sheet is at index 2.
  EXPECT_EQ(nav_.kindAt(depth), ui::RouteKind::sheet);
  AboutScreenState::setVersionSource(nullptr);
}

}  // namespace
}  // namespace td
