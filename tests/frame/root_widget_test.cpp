// The root as widgets: main's start order, forced update, logout over pushed pages and a dialog,
// and the walk from sign-in through the asset setup to the shell.
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/window.h>

#include "account/login_screen.h"
#include "alignment/inference.h"
#include "alignment/ort_runtime.h"
#include "auth/corrupt_prefs.h"
#include "frame/main.h"
#include "frame/startup_views.h"
#include "groups/group_detail_screen.h"
#include "mushaf/asset_setup_screen.h"
#include "mushaf/pending_coverage.h"
#include "root_fixture.h"
#include "support/gtk_events.h"
#include "ui/overlays.h"

namespace td {
namespace {

using test::await;
using test::runUntil;

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class RootWidgets : public test::RootFixture {
protected:
  void TearDown() override {
    window_.reset();
    RootFixture::TearDown();
  }

  // main() with the background work replaced by fakes that record their start, wait once, and
  // record their resumption.
  // `hidden`: as the embedding starts, in a window not yet shown, where the root is mapped and drawn
  // once (the first frame) before the window is shown.
  TadarimaApp* runMain(bool hidden = false) {
    MainOptions o;
    o.prefs = Prefs::Options{(dir_ / "prefs").string(), Prefs::Secrets::kOff};
    o.show = [this, hidden](TadarimaApp& root) {
      shownRoot_ = &root;
      if (hidden) {
        window_ = std::make_unique<Gtk::Window>();
        window_->set_default_size(1280, 720);
        window_->add(root);
        root.show_all();
        gtk_widget_realize(GTK_WIDGET(window_->gobj()));
        root.size_allocate(Gtk::Allocation(0, 0, 1280, 720));
        gtk_widget_map(GTK_WIDGET(root.gobj()));
        cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* cr = cairo_create(s);
        gtk_widget_draw(GTK_WIDGET(root.gobj()), cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        return;
      }
      window_ = std::make_unique<Gtk::OffscreenWindow>();
      root.set_size_request(1280, 720);  // an offscreen window keeps no default size
      window_->add(root);
      window_->show_all();
    };
    o.showFailure = [this](Gtk::Widget& page) {
      window_ = std::make_unique<Gtk::OffscreenWindow>();
      page.set_size_request(1280, 720);
      window_->add(page);
      window_->show_all();
    };
    auto rec = [this](std::string name) { return record(&order, std::move(name)); };
    o.background.deepLinkInit = [rec](Auth) { return rec("links"); };
    o.background.migrate = [this, rec](AppContext, EngineMode e) {
      migrateSaw = e;
      return rec("migrate");
    };
    o.background.warmUp = [this, rec](EngineMode e) {
      warmUpSaw = e;
      return rec("warmup");
    };
    o.background.upgradeModel = [rec] { return rec("model"); };
    o.background.desktopUpdateInit = []() -> Task<void> { throw std::runtime_error("no desktop hook"); };
    o.background.selfUpdateCheck = [rec] { return rec("selfupdate"); };
    return await(td::main(std::move(o)));
  }
  // A coroutine of its own, not a capturing lambda: its frame must not refer to a closure.
  static Task<void> record(std::vector<std::string>* log, std::string name) {
    log->push_back(name);
    co_await nextIdle();
    log->push_back(name + " resumed");
  }
  void serveConfig(const fake::Json& config) { fake.on("GET", "/app/config", fake::json(200, config)); }

  // A fresh root in a window of its own, settled past the progress indicator.
  TadarimaApp& showRoot() {
    auto* root = Gtk::manage(new TadarimaApp(*context, std::nullopt, false));
    window_ = std::make_unique<Gtk::OffscreenWindow>();
    root->set_size_request(1280, 720);
    window_->add(*root);
    window_->show_all();
    runUntil([&] { return root->shownView() != RootView::progress; });
    return *root;
  }

  // The files beside the preference file that it was set aside as.
  std::vector<std::filesystem::path> setAsideFiles() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "prefs"))
      if (e.path().filename().string().starts_with("preferences.json.corrupt-")) out.push_back(e.path());
    return out;
  }
  bool windowShows(const std::string& text) const {
    for (const auto& t : test::labelTexts(GTK_WIDGET(window_->gobj())))
      if (t.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> order;
  std::optional<EngineMode> migrateSaw, warmUpSaw;
  std::unique_ptr<Gtk::Window> window_;
  TadarimaApp* shownRoot_ = nullptr;
};

const std::vector<std::string> kStartOrder = {"links",         "migrate",           "warmup",          "model",
                                              "selfupdate",    "links resumed",     "migrate resumed", "warmup resumed",
                                              "model resumed", "selfupdate resumed"};

TEST_F(RootWidgets, ForcedUpdateShowsOnlyItsPageAndTheBackgroundWorkStillStarts) {
  serveConfig({{"min_build", 2}, {"allow_server_fallback", false}});
  signIn();
  TadarimaApp* root = runMain();
  ASSERT_EQ(appBuild, 1);
  EXPECT_EQ(root->shownView(), RootView::forceUpdate);
  EXPECT_FALSE(root->context().config->allowServerFallback);
  EXPECT_EQ(fake::routes::count(fake, fake::routes::kMe), 0u);
  ASSERT_TRUE(runUntil([&] { return order.size() == kStartOrder.size(); }));
  // Each started in order, none waited for, a failing one logged and skipped.
  EXPECT_EQ(order, kStartOrder);
  EXPECT_TRUE(logged("[desktop_update] no desktop hook"));
}

TEST_F(RootWidgets, WithoutAConfigurationTheNormalStartFollowsAndFallbackStaysAllowed) {
  fake.on("GET", "/app/config", fake::empty(503));
  TadarimaApp* root = runMain();
  EXPECT_EQ(root->shownView(), RootView::login);
  EXPECT_TRUE(root->context().config->allowServerFallback);
  EXPECT_FALSE(root->context().config->current);
  ASSERT_TRUE(runUntil([&] { return order.size() == kStartOrder.size(); }));
  EXPECT_EQ(order, kStartOrder);
}

TEST_F(RootWidgets, BackgroundWorkSeesTheEngineTheSettingsFileLeft) {
  serveConfig({{"min_build", 0}});
  signIn();
  answerProfile();
  // The asset check fails at once and switches the engine for this run before step 8.
  TadarimaAppState::assetProbe().modelReady = []() -> bool { throw Exception("rusak"); };
  TadarimaApp* root = runMain();
  ASSERT_TRUE(runUntil([&] { return root->shownView() == RootView::mainShell; }));
  EXPECT_EQ(root->context().settings->engine, EngineMode::server);
  EXPECT_EQ(migrateSaw, EngineMode::onDevice);
  EXPECT_EQ(warmUpSaw, EngineMode::onDevice);
}

TEST_F(RootWidgets, AStartSendsTheKeptCoverageInOrderOnceItsFirstFrameIsDrawn) {
  serveConfig({{"min_build", 0}});
  signIn();
  answerProfile();
  for (int n = 1; n <= 2; ++n) PendingCoverage::keep(7, fake::Json{{"n", n}});
  fake.on("POST", "/me/coverage", fake::json(200, {{"ok", true}}));
  runMain();
  ASSERT_TRUE(runUntil([] { return PendingCoverage::files(7).empty(); }));
  const auto posts = fake.find("POST", "/me/coverage");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].json()["n"], 1);
  EXPECT_EQ(posts[1].json()["n"], 2);
}

// The embedding draws the first frame while the window is still hidden, then shows it: the checks'
// result (with the shell it builds), the kept coverage and the background work wait for the frame
// on the screen.
TEST_F(RootWidgets, TheChecksResultAndTheBackgroundWorkWaitForTheFirstFrameOnTheScreen) {
  serveConfig({{"min_build", 0}});
  signIn();
  answerProfile();
  TadarimaAppState::assetProbe().modelReady = [] { return true; };
  TadarimaAppState::assetProbe().tokensLoad = []() -> Task<bool> { co_return true; };
  PendingCoverage::keep(7, fake::Json{{"n", 1}});
  fake.on("POST", "/me/coverage", fake::json(200, {{"ok", true}}));
  TadarimaApp* root = runMain(true);
  ASSERT_TRUE(runUntil([&] { return root->state().resultGeneration() > 0; }));
  test::runFor(std::chrono::milliseconds(300));
  EXPECT_EQ(root->shownView(), RootView::progress);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(fake.count("POST", "/me/coverage"), 0u);

  window_->show_all();
  ASSERT_TRUE(runUntil([&] { return root->shownView() == RootView::mainShell; }));
  ASSERT_TRUE(runUntil([&] { return order.size() == kStartOrder.size(); }));
  EXPECT_EQ(order, kStartOrder);
  EXPECT_TRUE(runUntil([] { return PendingCoverage::files(7).empty(); }));
}

TEST_F(RootWidgets, LogoutClosesPushedPagesAndDialogsAndSignInStartsWithTheAssetSetup) {
  signIn();
  answerProfile();
  context->settings->engine = EngineMode::server;
  TadarimaApp& root = showRoot();
  ASSERT_EQ(root.shownView(), RootView::mainShell);
  auto* nav = ui::navigatorKey.currentState();
  ASSERT_EQ(nav, &root.navigator());
  auto page = [a = *context](ui::Navigator&) { return std::make_unique<GroupDetailScreen>(a, 17); };
  auto p1 = nav->push(ui::InstantRoute<>(page));
  auto p2 = nav->push(ui::InstantRoute<>(page));
  auto dialog = ui::showChoiceDialog<bool>(*nav, "Keluar dari akun?", "", {{{"Keluar"}, true}});
  ASSERT_EQ(nav->depth(), 4u);

  auto onLogout = root.state().logoutCallback();
  onLogout();
  onLogout();
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::login && nav->depth() == 1; }));
  EXPECT_TRUE(p1.done() && p2.done() && dialog.done());
  EXPECT_FALSE(dialog.result());
  EXPECT_FALSE(auth->isLoggedIn());

  // Signing in again leads to the asset setup (the first-run flag went with the session). Without
  // assignments and without the on-device files on the service it ends with the server engine,
  // marks the first run done, and its "Mulai" goes on to the shell.
  fake::routes::on(fake, fake::routes::kAssignments, fake::json(200, {{"grup", fake::Json::array()}}));
  fake.on("POST", "/auth/login", fake::json(200, fake::routes::session()));
  auto* login = dynamic_cast<LoginScreen*>(root.homeWidget());
  ASSERT_NE(login, nullptr);
  login->emailEntry().set_text("ani@example.com");
  login->passwordEntry().set_text("rahasia");
  ASSERT_TRUE(test::tap(login->loginButton()));
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::assetSetup; }));
  auto* setup = dynamic_cast<AssetSetupScreen*>(root.homeWidget());
  ASSERT_NE(setup, nullptr);
  ASSERT_TRUE(test::tap(setup->startButton()));
  ASSERT_TRUE(runUntil([&] { return setup->state().phase == AssetSetupScreenState::Phase::done; }));
  ASSERT_TRUE(test::tap(setup->doneButton()));
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::mainShell; }));
  EXPECT_TRUE(auth->assetsReady());
}

TEST_F(RootWidgets, ErrorViewShowsTheErrorAndOffersRetryAndLogout) {
  signIn();
  answerProfile();
  context->config->allowServerFallback = false;
  TadarimaAppState::assetProbe().modelReady = []() -> bool { throw Exception("rusak"); };
  TadarimaApp& root = showRoot();
  auto* view = dynamic_cast<StartupErrorView*>(root.homeWidget());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->messageLabel().get_text(), "Tadarima gagal disiapkan:\nException: rusak");

  TadarimaAppState::resetAssetProbe();
  placeModelAndTokens();
  ASSERT_TRUE(test::tap(view->retryButton()));
  // The error view stays until the new result arrives.
  EXPECT_EQ(root.homeWidget(), view);
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::mainShell; }));

  // Keluar from a fresh error view signs out.
  TadarimaAppState::assetProbe().modelReady = []() -> bool { throw Exception("rusak"); };
  window_.reset();
  TadarimaApp& again = showRoot();
  auto* errorView = dynamic_cast<StartupErrorView*>(again.homeWidget());
  ASSERT_NE(errorView, nullptr);
  ASSERT_TRUE(test::tap(errorView->logoutButton()));
  ASSERT_TRUE(runUntil([&] { return again.shownView() == RootView::login; }));
}

TEST_F(RootWidgets, ACorruptPreferenceFileIsSetAsideAndTheStartGoesOnSignedOut) {
  signIn();
  const auto file = dir_ / "prefs" / "preferences.json";
  const std::string whole = readText(file);
  ASSERT_GT(whole.size(), 20u);
  const std::string cut = whole.substr(0, whole.size() / 2);
  std::ofstream(file, std::ios::trunc) << cut;

  TadarimaApp* root = runMain();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->shownView(), RootView::login);
  // Renamed, byte for byte, not deleted; the store starts empty.
  const auto aside = setAsideFiles();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(readText(aside[0]), cut);
  EXPECT_FALSE(std::filesystem::exists(file) && readText(file).find("tok-7") != std::string::npos);
  // The window says so, with where the file went, over the sign-in screen.
  EXPECT_TRUE(windowShows(std::string(StartupNoticeView::kCorruptPrefs) + aside[0].string()));
  ASSERT_EQ(root->navigator().depth(), 2u);
  test::runFor(std::chrono::milliseconds(100));  // laid out
  ASSERT_TRUE(test::tap(test::findButton(GTK_WIDGET(root->navigator().visiblePage()->gobj()), "Lanjut")));
  ASSERT_TRUE(runUntil([&] { return root->navigator().depth() == 1; }));
  EXPECT_NE(dynamic_cast<LoginScreen*>(root->homeWidget()), nullptr);
  EXPECT_TRUE(root->homeWidget()->get_mapped());
}

TEST_F(RootWidgets, KindsOfCorruptPreferenceFilesFailTheOpenNamingTheFile) {
  const auto file = dir_ / "prefs" / "preferences.json";
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  for (const std::string& content : {std::string(""), std::string("{\"tadarima_token\": \"tok"), std::string("[1]"),
                                     std::string("null"), deep, std::string("\xff\xfe{}")}) {
    SCOPED_TRACE(content);
    std::ofstream(file, std::ios::trunc) << content;
    try {
      test::await(Prefs::open(Prefs::Options{(dir_ / "prefs").string(), Prefs::Secrets::kOff}));
      ADD_FAILURE() << "opened";
    } catch (const CorruptPrefsFile& e) {
      EXPECT_EQ(e.path(), file.string());
    }
  }
}

TEST_F(RootWidgets, AStoreThatCannotBeReadIsShownInTheWindowAndRetried) {
  // A folder where the file belongs: not corrupt, so nothing is renamed.
  const auto file = dir_ / "prefs" / "preferences.json";
  std::filesystem::create_directories(file);
  EXPECT_EQ(runMain(), nullptr);
  ASSERT_NE(window_, nullptr);
  EXPECT_TRUE(windowShows(StartupErrorView::kLead));
  EXPECT_TRUE(windowShows(file.string()));
  GtkWidget* win = GTK_WIDGET(window_->gobj());
  ASSERT_NE(test::findButton(win, "Keluar"), nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(test::findButton(win, "Keluar")));  // no session to leave
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_TRUE(setAsideFiles().empty());

  std::filesystem::remove(file);
  ASSERT_TRUE(test::tap(test::findButton(win, "Coba lagi")));
  ASSERT_TRUE(runUntil([&] { return shownRoot_ != nullptr; }));
  EXPECT_EQ(shownRoot_->shownView(), RootView::login);
}

TEST_F(RootWidgets, WarmUpLoadsAPresentModelAndSkipsAMissingOne) {
  OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  await(warmUpOnDeviceEngine(EngineMode::onDevice));
  EXPECT_TRUE(logged("[warmup] tahap-2 model belum ada — lewati"));
  placeModelAndTokens();
  Inference::i().resetForTests();
  await(warmUpOnDeviceEngine(EngineMode::onDevice));
  EXPECT_TRUE(logged("[warmup] tahap-1 path OK: " + ModelStore::currentPath()));
  EXPECT_TRUE(logged("[warmup] mesin on-device siap dalam ")) << ::testing::PrintToString(logs);
  EXPECT_EQ(modelVersion(), "on-device-v3");
  Inference::i().resetForTests();
}

TEST_F(RootWidgets, MigrationSavesOnDeviceWhenPresentAndKeepsTheSettingWhenADownloadFails) {
  signIn();
  Settings& settings = *context->settings;
  settings.engine = EngineMode::server;
  // Nothing on the disk and the downloads refused: the setting stays.
  await(migrateToOnDeviceInBackground(*context, EngineMode::server));
  EXPECT_EQ(settings.engine, EngineMode::server);
  EXPECT_TRUE(logged("[migrate] unduh model latar belum selesai: "));
  EXPECT_FALSE(std::filesystem::exists(settings.file()));

  placeModelAndTokens();
  fake.clearLog();
  await(migrateToOnDeviceInBackground(*context, EngineMode::server));
  EXPECT_EQ(settings.engine, EngineMode::onDevice);
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_EQ(settings.encode(), R"({"engine":"onDevice","exploreGrid":false})");
  std::ifstream in(settings.file());
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(saved, R"({"engine":"onDevice","exploreGrid":false})");
}

}  // namespace
}  // namespace td
