// The two screens as widgets: what each phase of the asset setup shows and which buttons exist, and
// the model and data screen pushed on a navigator, its rows reacting to taps and its bar.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/offscreenwindow.h>

#include "mushaf/asset_setup_screen.h"
#include "mushaf/engine_setup_screen.h"
#include "setup_fixture.h"
#include "support/gtk_events.h"
#include "ui/instant_route.h"
#include "ui/navigator.h"

namespace td {
namespace {

using Phase = AssetSetupScreenState::Phase;
using StepState = AssetSetupScreenState::StepState;
using test::runUntil;

class SetupWidgets : public test::SetupFixture {
protected:
  void TearDown() override {
    window_.reset();
    test::drain();
    SetupFixture::TearDown();
  }
  void show(Gtk::Widget& w) {
    window_ = std::make_unique<Gtk::OffscreenWindow>();
    w.set_size_request(1280, 720);
    window_->add(w);
    window_->show_all();
  }
  // The buttons a user can press now.
  static std::vector<std::string> visibleButtons(AssetSetupScreen& s) {
    std::vector<std::string> out;
    for (auto* b : {&s.startButton(), &s.doneButton(), &s.retryButton(), &s.logoutButton()})
      if (b->is_visible()) out.push_back(buttonText(*b));
    return out;
  }
  static std::string buttonText(Gtk::Button& b) {
    if (auto* l = dynamic_cast<Gtk::Label*>(b.get_child())) return l->get_text();
    std::string text;
    if (auto* box = dynamic_cast<Gtk::Container*>(b.get_child()))
      for (auto* c : box->get_children())
        if (auto* l = dynamic_cast<Gtk::Label*>(c)) text += l->get_text();
    return text;
  }

  // The texts of the labels under `w` that are drawn now.
  static std::vector<std::string> drawnTexts(Gtk::Widget& w) {
    std::vector<std::string> out;
    if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && l->get_is_drawable()) out.push_back(l->get_text());
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : c->get_children())
        for (auto& t : drawnTexts(*child)) out.push_back(t);
    return out;
  }

  std::unique_ptr<Gtk::OffscreenWindow> window_;
};

TEST_F(SetupWidgets, AssetSetupPhasesShowTheirTextsStepsAndButtons) {
  int done = 0, logouts = 0;
  auto* screen = Gtk::manage(new AssetSetupScreen(
      *context, [&] { ++done; }, [&] { ++logouts; }));
  show(*screen);
  EXPECT_EQ(screen->titleLabel().get_text(), "Menyiapkan Tadarima");
  EXPECT_EQ(screen->subtitleLabel().get_text(),
            "Sekali saja: huruf mushaf dan mesin pengenal bacaan diunduh ke HP, supaya bacaanmu dikenali langsung di "
            "perangkat.");
  EXPECT_EQ(visibleButtons(*screen), std::vector<std::string>{"Unduh sekarang"});
  EXPECT_EQ(drawnTexts(screen->wifiHint()), std::vector<std::string>{"Pakai Wi-Fi bila bisa, biar cepat."});
  EXPECT_FALSE(screen->tipCard().is_visible());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(screen->stepRow(i).state(), StepState::pending);
    EXPECT_EQ(screen->stepRow(i).circle().icon().name, "hourglass");
  }
  EXPECT_EQ(screen->stepRow(2).titleLabel().get_text(), "Mesin pengenal bacaan");

  // Downloading: the model step shows its bar and no control leaves the screen.
  assign({{1, 2}});
  holdFirst("GET", ModelStore::remotePath, fake::empty(503));
  EXPECT_TRUE(test::tap(screen->startButton()));
  // Held only once the service has it: a request still on its way would outlive the test's service
  // and end the run, and its settings write, in the next test.
  ASSERT_TRUE(
      runUntil([&] { return screen->state().step == 2 && fake.count("GET", ModelStore::remotePath) == 1; }));
  EXPECT_EQ(screen->subtitleLabel().get_text(), "Sedang menyiapkan. Mohon tetap di halaman ini sampai selesai.");
  EXPECT_TRUE(visibleButtons(*screen).empty());
  EXPECT_EQ(drawnTexts(screen->wifiHint()), std::vector<std::string>{"Pakai Wi-Fi bila bisa, biar cepat."});
  EXPECT_EQ(drawnTexts(screen->tipCard()),
            (std::vector<std::string>{"Tahukah kamu?", AssetSetupScreenState::kTips[0]}));
  EXPECT_EQ(screen->tipText(), AssetSetupScreenState::kTips[0]);
  EXPECT_EQ(screen->stepRow(0).circle().icon().name, "check");
  EXPECT_EQ(screen->stepRow(0).detailLabel().get_text(), "2 halaman");
  EXPECT_EQ(screen->stepRow(2).state(), StepState::active);
  EXPECT_EQ(screen->stepRow(2).circle().fill(), palette::mint);
  EXPECT_TRUE(screen->stepRow(2).bar().is_visible());
  EXPECT_TRUE(screen->stepRow(2).pulsing()) << "no report yet: a bar without a value";
  EXPECT_FALSE(screen->stepRow(0).bar().is_visible());

  // A new tip cross-fades in over the last one.
  screen->state().tipIndex = 3;
  screen->rebuild();
  EXPECT_EQ(screen->tipText(), AssetSetupScreenState::kTips[3]);
  // The held model request ends with the test; the run then finishes without the screen.
}

TEST_F(SetupWidgets, AssetSetupErrorOffersRetryAndLogoutThenDoneOffersStart) {
  int done = 0, logouts = 0;
  context->config->allowServerFallback = false;
  fake.on("GET", MushafTokens::kUrlPath, fake::detail(404, "tidak ada"));
  auto* screen = Gtk::manage(new AssetSetupScreen(
      *context, [&] { ++done; }, [&] { ++logouts; }));
  show(*screen);
  EXPECT_TRUE(test::tap(screen->startButton()));
  ASSERT_TRUE(runUntil([&] { return screen->state().phase == Phase::error; }));
  EXPECT_EQ(screen->titleLabel().get_text(), "Menyiapkan Tadarima");
  EXPECT_EQ(visibleButtons(*screen), (std::vector<std::string>{"Coba lagi", "Keluar"}));
  EXPECT_TRUE(screen->errorLabel().is_visible());
  EXPECT_EQ(screen->errorLabel().get_text(),
            "Unduhan terputus sebelum selesai. Periksa koneksi internet, lalu coba lagi.");
  EXPECT_EQ(screen->stepRow(1).circle().icon().name, "exclamation");
  EXPECT_EQ(screen->stepRow(1).circle().fill(), palette::cream);
  EXPECT_FALSE(screen->wifiHint().is_visible());
  EXPECT_TRUE(test::tap(screen->logoutButton()));
  EXPECT_EQ(logouts, 1);

  // With the fallback allowed the retry ends in "Siap membaca", the model step to follow later.
  context->config->allowServerFallback = true;
  EXPECT_TRUE(test::tap(screen->retryButton()));
  ASSERT_TRUE(runUntil([&] { return screen->state().phase == Phase::done; }));
  EXPECT_EQ(screen->titleLabel().get_text(), "Siap membaca");
  EXPECT_EQ(screen->subtitleLabel().get_text(), "Sudah siap. Selamat membaca!");
  EXPECT_EQ(visibleButtons(*screen), std::vector<std::string>{"Mulai"});
  EXPECT_FALSE(screen->errorLabel().is_visible());
  EXPECT_FALSE(screen->tipCard().is_visible());
  EXPECT_EQ(screen->stepRow(1).circle().icon().name, "clock");
  EXPECT_EQ(screen->stepRow(2).circle().icon().name, "clock");
  EXPECT_EQ(screen->stepRow(2).detailLabel().get_text(), "menyusul");
  EXPECT_EQ(done, 0);
  EXPECT_TRUE(test::tap(screen->doneButton()));
  EXPECT_EQ(done, 1);
}

// By keys alone: each phase's primary button has the focus as it shows, and Return presses it.
TEST_F(SetupWidgets, AssetSetupReturnPressesEachPhasesPrimaryButton) {
  int done = 0;
  context->config->allowServerFallback = false;
  fake.on("GET", MushafTokens::kUrlPath, fake::detail(404, "tidak ada"));
  auto* screen = Gtk::manage(new AssetSetupScreen(
      *context, [&] { ++done; }, [] {}));
  show(*screen);
  auto returnOn = [&](Gtk::Button& primary) {
    ASSERT_TRUE(runUntil([&] { return window_->get_focus() == &primary; }));
    test::pressKey(*window_, GDK_KEY_Return);
  };
  returnOn(screen->startButton());  // "Menyiapkan Tadarima"
  ASSERT_TRUE(runUntil([&] { return screen->state().phase == Phase::error; }));
  context->config->allowServerFallback = true;
  returnOn(screen->retryButton());
  ASSERT_TRUE(runUntil([&] { return screen->state().phase == Phase::done; }));
  EXPECT_EQ(screen->titleLabel().get_text(), "Siap membaca");
  returnOn(screen->doneButton());
  EXPECT_TRUE(runUntil([&] { return done == 1; }));
}

TEST_F(SetupWidgets, ModelAndDataPushedRowsDownloadWithABarAndThenStopReacting) {
  ui::Navigator nav;
  show(nav.widget());
  auto first = nav.push(ui::InstantRoute<>([](ui::Navigator&) { return std::make_unique<Gtk::Box>(); }));
  EngineSetupScreen* screen = nullptr;
  auto page = nav.push(ui::InstantRoute<>([&](ui::Navigator&) {
    auto s = std::make_unique<EngineSetupScreen>();
    screen = s.get();
    return s;
  }));
  ASSERT_NE(screen, nullptr);
  // The rows as the stored files give them (the first look redraws the rows once).
  const int drawn = screen->rebuilds();
  ASSERT_TRUE(runUntil([&] { return screen->rebuilds() > drawn; }));
  ASSERT_TRUE(screen->row(1).item().detail.starts_with("Belum"));
  EXPECT_TRUE(screen->row(0).tappable());
  EXPECT_TRUE(screen->row(1).tappable());
  EXPECT_TRUE(screen->row(1).hasChevron());
  EXPECT_EQ(screen->row(1).circle().icon().name, "download");
  EXPECT_FALSE(screen->progressRow().is_visible());

  // The model request waits: the bar shows at 0 % and neither row reacts.
  holdFirst("GET", ModelStore::remotePath, fake::empty(503));
  EXPECT_TRUE(test::tap(screen->row(1)));
  ASSERT_TRUE(runUntil([&] { return screen->state().busy && fake.count("GET", ModelStore::remotePath) == 1; }));
  EXPECT_TRUE(screen->progressRow().is_visible());
  EXPECT_EQ(screen->percentLabel().get_text(), "0%");
  EXPECT_FALSE(screen->row(0).tappable());
  EXPECT_FALSE(screen->row(1).tappable());
  EXPECT_TRUE(test::tap(screen->row(0)));
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(fake.count("GET", MushafTokens::kUrlPath), 0u);

  // Leaving the page during the download: it finishes without the screen.
  nav.pop();
  ASSERT_TRUE(runUntil([&] { return page.done(); }));
  window_.reset();
}

TEST_F(SetupWidgets, ModelAndDataMushafTapShowsTheMessageAndTheStoredRow) {
  auto* screen = Gtk::manage(new EngineSetupScreen());
  const int drawn = screen->rebuilds();
  show(*screen);
  // The rows as the stored files give them (the first look redraws the rows once).
  ASSERT_TRUE(runUntil([&] { return screen->rebuilds() > drawn; }));
  EXPECT_TRUE(test::tap(screen->row(0)));
  ASSERT_TRUE(runUntil([&] { return screen->row(0).item().ok; }));
  EXPECT_EQ(screen->messageLabel().get_text(), "Mushaf siap (3 kata).");
  EXPECT_TRUE(screen->messageLabel().is_visible());
  EXPECT_EQ(screen->row(0).detailLabel().get_text(), "3 kata · tersimpan");
  EXPECT_EQ(screen->row(0).circle().icon().name, "check");
  EXPECT_FALSE(screen->row(0).hasChevron());
  EXPECT_FALSE(screen->row(0).tappable());
  EXPECT_FALSE(screen->progressRow().is_visible()) << "the phoneme download has no bar";
}

}  // namespace
}  // namespace td
