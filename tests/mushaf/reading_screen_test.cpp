#include <gdk/gdkkeysyms.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "audio/session_recorder.h"
#include "mushaf/mushaf_page_painter.h"
#include "mushaf/mushaf_page_view.h"
#include "mushaf/reading_screen.h"
#include "reading_fixture.h"
#include "record_linux_plugin.h"
#include "share/share_screen.h"
#include "support/focus_ring.h"
#include "support/gtk_events.h"
#include "support/pulse_server.h"
#include "support/widget_fixture.h"
#include "ui/hover_tooltip.h"
#include "ui/keys.h"
#include "ui/navigator.h"
#include "world_mushaf.h"

namespace td::test {
namespace {

class ReadingScreenTest : public ReadingTest {
protected:
  void SetUp() override {
    ReadingTest::SetUp();
    window.add(nav.widget());
    nav.widget().set_size_request(800, 700);
    window.show_all();
  }
  void TearDown() override {
    nav.popUntilFirst();
    drain();
    ReadingTest::TearDown();
  }
  ReadingScreen* open(ReadingArgs args) {
    spawn(nav.push(ui::InstantRoute<>(
        [this, args](ui::Navigator&) { return std::make_unique<ReadingScreen>(*context, args, deps()); })));
    auto* s = dynamic_cast<ReadingScreen*>(nav.visiblePage());
    if (s) runUntil([&] { return s->body() != ReadingScreen::Body::waiting; });
    return s;
  }
  // The demo's pages, layouts and fonts, as the service gives them.
  void serveDemoPages() {
    const auto& mushaf = demo::Mushaf::get();
    fake.on("GET", "/pages/:page", [&mushaf](const fake::Request& r) {
      return fake::text(200, mushaf.layoutJson(std::stoi(r.param("page"))), "application/json");
    });
    fake.on("GET", "/fonts/*", [&mushaf](const fake::Request& r) {
      std::ifstream in(mushaf.fontPath(std::stoi(r.param("*").substr(4, 3))), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      return fake::bytes(200, bytes.str(), "font/ttf");
    });
  }

  // A real toplevel: an offscreen window never allocates its popovers (the tooltips).
  Gtk::Window window;
  ui::Navigator nav;
};

// The demo's pages in their own fonts fill the reading screen's page box in a window of the usual
// sizes: page 604 (three surah headings and basmalahs beside its lines) and a full page of
// Al-Baqarah. The column fits the box, and every line of a page is drawn at one scale.
TEST_F(ReadingScreenTest, DemoPagesFitTheWindowAtOneScale) {
  setDocumentsDirectory(dir + "/docs");
  serveDemoPages();
  struct Size {
    int w, h;
  } sizes[] = {{1280, 720}, {1920, 1080}};
  bool fitted = false;
  for (int page : {604, 40}) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::to_string(page) + " at " + std::to_string(size.w) + "x" + std::to_string(size.h));
      window.resize(size.w, size.h);
      auto* s = open(taskArgs(page, page));
      ASSERT_NE(s, nullptr);
      ASSERT_EQ(s->body(), ReadingScreen::Body::recording);
      MushafPageView* view = s->pager()->currentView();
      ASSERT_NE(view, nullptr);
      ASSERT_TRUE(runUntil([&] {
        return view->painter() && !view->painter()->rows().empty() && view->get_allocated_height() > 1 &&
               std::abs(view->painter()->geometry().height - view->get_allocated_height()) < 1;
      }));
      const auto* painter = view->painter();
      const auto& g = painter->geometry();
      const auto& rows = painter->rows();
      EXPECT_GE(rows.front().y, g.y);
      EXPECT_LE(rows.back().y + rows.back().height, g.y + g.height + 0.01) << "nothing cut at the bottom";
      double low = 1e9, high = 0;
      for (const auto& r : rows) {
        EXPECT_GE(r.x, g.x - 0.01);
        EXPECT_LE(r.x + r.width, g.x + g.width + 0.01);
        if (r.row.kind != PageRow::Kind::line) continue;
        low = std::min(low, r.scale);
        high = std::max(high, r.scale);
      }
      EXPECT_LE(high / low, 1.005) << "lines at one size: " << low << " to " << high;
      EXPECT_NEAR(high, painter->fit(), 0.005) << "no line scaled down on its own";
      fitted = fitted || painter->fit() < 1;
      nav.popUntilFirst();
      drain();
    }
  }
  EXPECT_TRUE(fitted) << "page 604 is taller than the box at 1280x720";
  setDocumentsDirectory(std::nullopt);
}

TEST_F(ReadingScreenTest, TextsOfARecordingTaskSession) {
  spawn(nav.push(ui::InstantRoute<>([](ui::Navigator&) { return std::make_unique<Gtk::Box>(); })));
  auto* s = open(taskArgs());
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->body(), ReadingScreen::Body::recording);
  EXPECT_EQ(s->titleLabel().get_text(), "Halaman 2");  // no layout served
  EXPECT_EQ(s->subtitleLabel().get_text(), "Halaman 2 · tugas 2–3");
  EXPECT_EQ(s->bookmarkButton(), nullptr);
  EXPECT_EQ(s->legendButton(), nullptr);
  EXPECT_EQ(s->summaryLabel()->get_text(), "Hal 0%   ·   Tugas 0%");
  EXPECT_FALSE(s->bannerLabel()->get_visible());
  EXPECT_EQ(s->finishLabel()->get_text(), "Selesai");
  EXPECT_TRUE(s->finishButton()->get_sensitive());
  EXPECT_EQ(s->pager()->count(), 2);

  // The microphone indicator follows the recorder.
  s->state().recorder()->voiced.set(true);
  EXPECT_TRUE(s->micIndicator()->voiced());
  EXPECT_EQ(s->micIndicator()->colour(), MicIndicator::kVoiced);

  // Turning the page (to the left: right to left) re-anchors the engine on page 3.
  ASSERT_TRUE(tap(s->pager()->nextButton()));
  EXPECT_EQ(s->titleLabel().get_text(), "Halaman 3");
  runUntil([&] { return world.last()->anchors.size() == 1; });
  EXPECT_EQ(world.last()->anchors[0].front(), 3001);

  // "Selesai" without words: closes the screen.
  ASSERT_TRUE(tap(*s->finishButton()));
  runUntil([&] { return dynamic_cast<ReadingScreen*>(nav.visiblePage()) == nullptr; });
  EXPECT_EQ(nav.depth(), 1u);
}

// "Selesai" after a timed upload took every word: the session's end still reaches the service, one
// final chunk without hits with the voiced time heard since, and the close sends no other.
TEST_F(ReadingScreenTest, SelesaiWithNothingPendingStillSendsTheSessionsEnd) {
  spawn(nav.push(ui::InstantRoute<>([](ui::Navigator&) { return std::make_unique<Gtk::Box>(); })));
  auto* s = open(taskArgs());
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->body(), ReadingScreen::Body::recording);
  // A second of voice (a full-scale square wave), as the platform recorder delivers it.
  auto speak = [&] {
    std::vector<std::uint8_t> pcm(SessionRecorder::sampleRate * 2);
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) pcm[i + 1] = (i / 64) % 2 ? 0x40 : 0xC0;
    recorder.onChunk(pcm);
  };
  speak();
  world.last()->emit(2001);
  ASSERT_TRUE(runUntil([&] { return s->state().marking().heard().count(2001); }));
  clock.advance(std::chrono::seconds(45));  // the tick finds the hit idle: a timed upload
  ASSERT_TRUE(advanceUntil([&] { return uploads().size() == 1; }));
  EXPECT_EQ(uploads()[0]["final"], false);
  const auto voicedThen = uploads()[0]["voiced_ms"].get<std::int64_t>();
  speak();

  ASSERT_TRUE(tap(*s->finishButton()));
  ASSERT_TRUE(advanceUntil([&] { return dynamic_cast<ShareScreen*>(nav.visiblePage()) && finalWorkPending() == 0; }));
  const auto sent = uploads();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["hits"], Json::array());
  EXPECT_EQ(sent[1]["final"], true);
  EXPECT_EQ(sent[1]["want_stats"], true);
  EXPECT_EQ(sent[1]["voiced_ms"].get<std::int64_t>(), voicedThen + 1000);
}

// By keys: the page and both chevrons are Tab stops with a ring and a name. Left and Page Down turn
// to the next page (a Mushaf is leafed from right to left: the next page lies to the left), Right
// and Page Up back, none past the range's ends; a chevron that goes there hands the keyboard to the
// page, and Return on a chevron turns it as a click does.
TEST_F(ReadingScreenTest, ThePagesTurnByKeys) {
  spawn(nav.push(ui::InstantRoute<>([](ui::Navigator&) { return std::make_unique<Gtk::Box>(); })));
  auto* s = open(taskArgs(2, 4));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->body(), ReadingScreen::Body::recording);
  test::holdKeyboardFocus(window);
  settle();
  ReadingPager& pager = *s->pager();
  Gtk::Widget& page = pager.pageArea();
  auto key = [&](guint keyval) {
    test::pressKey(window, keyval);
    settle();
  };
  s->backButton().grab_focus();
  for (int i = 0; i < 6 && window.get_focus() != &page; ++i) key(GDK_KEY_Tab);
  ASSERT_EQ(window.get_focus(), &page) << "Tab never reached the page";
  EXPECT_EQ(ui::accessibleName(page), "Halaman 2");
  const test::FocusRing ring = test::focusRingOf(page, 0);
  EXPECT_GT(ring.pixels, 100) << ring.describe();

  struct Turn {
    guint key;
    int index;
  };
  for (const Turn t : {Turn{GDK_KEY_Left, 1},
                       {GDK_KEY_Page_Down, 2},
                       {GDK_KEY_Left, 2},
                       {GDK_KEY_Page_Down, 2},
                       {GDK_KEY_Right, 1},
                       {GDK_KEY_Page_Up, 0},
                       {GDK_KEY_Right, 0},
                       {GDK_KEY_Page_Down, 1}}) {
    key(t.key);
    EXPECT_EQ(pager.index(), t.index) << "after " << gdk_keyval_name(t.key);
  }
  EXPECT_EQ(s->titleLabel().get_text(), "Halaman 3");
  EXPECT_EQ(ui::accessibleName(page), "Halaman 3");
  EXPECT_EQ(window.get_focus(), &page);

  // The chevrons, one Tab each, named and ringed.
  for (Gtk::Button* chevron : {&pager.nextButton(), &pager.previousButton()}) {
    key(GDK_KEY_Tab);
    ASSERT_EQ(window.get_focus(), chevron);
    const test::FocusRing r = test::focusRingOf(*chevron);
    EXPECT_GT(r.pixels, 20) << ui::accessibleName(*chevron) << ": " << r.describe();
  }
  EXPECT_EQ(ui::accessibleName(pager.nextButton()), "Halaman berikutnya");
  EXPECT_EQ(ui::accessibleName(pager.previousButton()), "Halaman sebelumnya");
  // Return on "Halaman sebelumnya" turns back to the first page, where it goes: the page has the keyboard.
  key(GDK_KEY_Return);
  EXPECT_EQ(pager.index(), 0);
  EXPECT_FALSE(pager.previousButton().get_visible());
  EXPECT_EQ(window.get_focus(), &page);
  // With Alt the key is the navigator's: back.
  test::pressKey(window, GDK_KEY_Left, GDK_MOD1_MASK);
  EXPECT_TRUE(runUntil([&] { return dynamic_cast<ReadingScreen*>(nav.visiblePage()) == nullptr; }));
}

// The desktop's zoom keys: Ctrl+plus (or =) and Ctrl+minus step the page in and out, from any control
// of the screen; while zoomed a chip shows how far, the arrows and Page keys pan the page (and turn
// none), and Ctrl+0 or the chip (by the pointer or Return) brings the whole page back.
TEST_F(ReadingScreenTest, ThePageZoomsAndPansByKeysAndAChipShowsTheZoom) {
  setDocumentsDirectory(dir + "/docs");
  serveDemoPages();
  auto* s = open(taskArgs(40, 41));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->body(), ReadingScreen::Body::recording);
  test::holdKeyboardFocus(window);
  ReadingPager& pager = *s->pager();
  MushafPageView* view = pager.currentView();
  ASSERT_TRUE(runUntil([&] { return view->painter() && view->get_allocated_height() > 1; }));
  Gtk::Widget& page = pager.pageArea();
  Gtk::Button& chip = pager.zoomButton();
  const auto ctrl = GdkModifierType(GDK_CONTROL_MASK);
  auto key = [&](guint keyval, GdkModifierType mods = GdkModifierType(0)) {
    test::pressKey(window, keyval, mods);
    settle();
  };
  page.grab_focus();
  EXPECT_FALSE(chip.get_visible());

  key(GDK_KEY_plus, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  EXPECT_EQ(view->zoomPercent(), 125);
  ASSERT_TRUE(chip.get_visible());
  EXPECT_EQ(pager.zoomLabel().get_text(), "125%");
  EXPECT_EQ(ui::accessibleName(chip), "Perbesaran 125%. Kembali ke seluruh halaman");
  key(GDK_KEY_equal, ctrl);
  EXPECT_EQ(view->zoomPercent(), 156);
  EXPECT_EQ(pager.zoomLabel().get_text(), "156%");

  // Zoomed about the middle: each key moves the page its way, and no page turns.
  struct Pan {
    guint key;
    int dx, dy;  // the sign of the change of the page's offset
  };
  for (const Pan p : {Pan{GDK_KEY_Right, -1, 0},
                      {GDK_KEY_Left, 1, 0},
                      {GDK_KEY_Down, 0, -1},
                      {GDK_KEY_Up, 0, 1},
                      {GDK_KEY_Page_Down, 0, -1},
                      {GDK_KEY_Page_Up, 0, 1}}) {
    const ZoomTransform before = view->state().zoom();
    key(p.key);
    const ZoomTransform after = view->state().zoom();
    const auto sign = [](double d) { return d > 0.5 ? 1 : d < -0.5 ? -1 : 0; };
    EXPECT_EQ(sign(after.tx - before.tx), p.dx) << gdk_keyval_name(p.key);
    EXPECT_EQ(sign(after.ty - before.ty), p.dy) << gdk_keyval_name(p.key);
    EXPECT_EQ(pager.index(), 0) << gdk_keyval_name(p.key);
  }
  EXPECT_EQ(window.get_focus(), &page);

  // Tab reaches the chip; Return on it shows the whole page and hands the keyboard to the page.
  key(GDK_KEY_Tab);
  ASSERT_EQ(window.get_focus(), &chip);
  const test::FocusRing ring = test::focusRingOf(chip);
  EXPECT_GE(ring.contrast, 3) << ring.describe();
  key(GDK_KEY_Return);
  EXPECT_EQ(view->zoomPercent(), 100);
  EXPECT_FALSE(chip.get_visible());
  EXPECT_EQ(window.get_focus(), &page);

  // From another control of the screen, as from the page; out again; Ctrl+0; the chip by the pointer.
  s->finishButton()->grab_focus();
  key(GDK_KEY_KP_Add, ctrl);
  EXPECT_EQ(view->zoomPercent(), 125);
  key(GDK_KEY_minus, ctrl);
  EXPECT_EQ(view->zoomPercent(), 100);
  EXPECT_FALSE(chip.get_visible());
  key(GDK_KEY_plus, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  key(GDK_KEY_0, ctrl);
  EXPECT_EQ(view->zoomPercent(), 100);
  key(GDK_KEY_plus, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  ASSERT_TRUE(chip.get_visible());
  ASSERT_TRUE(tap(chip));
  EXPECT_EQ(view->zoomPercent(), 100);
  EXPECT_FALSE(chip.get_visible());

  // The whole page again: the keys turn pages.
  page.grab_focus();
  key(GDK_KEY_Left);
  EXPECT_EQ(pager.index(), 1);
  nav.popUntilFirst();
  drain();
  setDocumentsDirectory(std::nullopt);
}

TEST_F(ReadingScreenTest, ErrorViewAndRetry) {
  recorder.permission = false;
  auto* s = open(personalArgs(7));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->body(), ReadingScreen::Body::error);
  EXPECT_EQ(s->errorLabel()->get_text(), "Sesi baca gagal disiapkan:\nException: Izin mikrofon ditolak");
  EXPECT_EQ(s->subtitleLabel().get_text(), "Halaman 7 · Ngaji Sendiri");
  EXPECT_NE(s->bookmarkButton(), nullptr);
  recorder.permission = true;
  ASSERT_TRUE(tap(*s->retryButton()));
  EXPECT_EQ(s->body(), ReadingScreen::Body::waiting);
  runUntil([&] { return s->body() == ReadingScreen::Body::recording; });
  EXPECT_EQ(s->body(), ReadingScreen::Body::recording);
  EXPECT_EQ(s->summaryLabel()->get_text().substr(0, 6), "Hal 0%");
}

// The microphone through GStreamer and a sound server of the test's own. Without a server the error
// view says what is missing (a desktop refuses no permission); its retry, once a server runs,
// records and the meter moves; a server that dies under the recording ends it in the error view,
// whose retry meets the missing server again.
TEST_F(ReadingScreenTest, TheMicrophonesFailuresShowInTheErrorViewAndRetry) {
  embed::GstAudioRecorder mic(embed::GstAudioRecorder::Source{});
  plugin = &mic;
  const std::string prefix = "Sesi baca gagal disiapkan:\nException: ";
  const std::string noServer = prefix + "Mikrofon tidak ditemukan: server suara PulseAudio tidak dapat dihubungi (";
  auto startsWith = [](const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; };
  g_setenv("PULSE_SERVER", "unix:/nonexistent/td-no-pulse", TRUE);
  auto* s = open(taskArgs(2, 2));
  g_unsetenv("PULSE_SERVER");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->body(), ReadingScreen::Body::error);
  EXPECT_TRUE(startsWith(s->errorLabel()->get_text(), noServer)) << s->errorLabel()->get_text();

  test::PulseServer server;
  if (!server.unavailable().empty()) GTEST_SKIP() << server.unavailable();
  test::PipeFeeder feeder(server.fifo());
  ASSERT_TRUE(tap(*s->retryButton()));
  EXPECT_NE(s->body(), ReadingScreen::Body::error) << "the retry was not taken";
  ASSERT_TRUE(runUntil([&] { return s->body() == ReadingScreen::Body::recording; }))
      << (s->errorLabel() ? s->errorLabel()->get_text() : "");
  ASSERT_TRUE(runUntil([&] { return s->micIndicator()->level() > 0.5; })) << "the level ring stays flat";
  EXPECT_TRUE(s->micIndicator()->voiced());
  auto engine = world.last();
  EXPECT_GT(engine->fed, 0u);

  server.kill();
  ASSERT_TRUE(runUntil([&] { return s->body() == ReadingScreen::Body::error; }));
  EXPECT_TRUE(startsWith(s->errorLabel()->get_text(), prefix + "Rekaman mikrofon terhenti ("))
      << s->errorLabel()->get_text();
  EXPECT_EQ(engine->stops, 1);
  ASSERT_TRUE(runUntil([&] { return !s->state().recorder(); }));
  ASSERT_TRUE(tap(*s->retryButton()));
  ASSERT_TRUE(runUntil([&] { return s->body() == ReadingScreen::Body::error; }));
  EXPECT_TRUE(startsWith(s->errorLabel()->get_text(), noServer)) << s->errorLabel()->get_text();
}

// The reading bars' buttons have rings of their shapes that stand out from what lies around them:
// the back arrow's round (stretched to the title over the subtitle, it was a tall pill), the dark
// "Selesai" a light one inside it (the theme's green one hardly showed on its fill).
TEST_F(ReadingScreenTest, TheBarsButtonsHaveRingsOfTheirShapes) {
  ReadingArgs a = taskArgs(2, 2);
  a.tartil = true;
  auto* s = open(a);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->body(), ReadingScreen::Body::recording);
  holdKeyboardFocus(window);
  drain();
  const auto round = [](Gtk::Widget& w) { return outlineOf(w, w.get_allocated_width() / 2.0); };
  const struct {
    const char* name;
    Gtk::Widget* control;
    bool round;
  } cases[] = {{"back", &s->backButton(), true},
               {"legend", s->legendButton(), true},
               {"finish", s->finishButton(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.control, nullptr);
    if (c.round) EXPECT_NEAR(c.control->get_allocated_height(), c.control->get_allocated_width(), 2);
    EXPECT_TRUE(ringFollows(focusRingAlong(*c.control, c.round ? round(*c.control) : outlineOf(*c.control, 14))));
  }
}

TEST_F(ReadingScreenTest, TartilLegendAndFinishingButton) {
  ReadingArgs a = taskArgs(2, 2);
  a.tartil = true;
  routes::on(fake, routes::kTaskCovered,
             fake::json(200,
                        {{"mine", Json::array()},
                         {"others", {{{"uid", 8}, {"name", "Budi"}, {"color", "#3366CC"}, {"word_ids", {2003}}}}}}));
  auto* s = open(a);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->subtitleLabel().get_text(), "Halaman 2");
  ASSERT_NE(s->legendButton(), nullptr);
  Gtk::Button& legend = *s->legendButton();
  EXPECT_EQ(ui::hoverTooltipText(legend), "Mode Tartil · arti warna");
  // The pointer resting on the button shows its tooltip inside the window, though the button sits
  // at the window's right edge.
  ASSERT_TRUE(hover(legend));
  Gtk::Popover* tip = ui::hoverTooltipOf(legend);
  ASSERT_NE(tip, nullptr);
  // It shows after a short rest, on the session's clock.
  ASSERT_TRUE(advanceUntil([&] { return tip->get_visible() && tip->get_allocated_width() > 1; }));
  drain();
  int x = 0, y = 0;
  ASSERT_TRUE(tip->translate_coordinates(window, 0, 0, x, y));
  EXPECT_GE(x, 0);
  EXPECT_LE(x + tip->get_allocated_width(), window.get_allocated_width());
  tip->popdown();
  std::vector<std::string> labels;
  for (const auto& [c, l] : s->state().legendItems()) labels.push_back(l);
  EXPECT_EQ(labels, (std::vector<std::string>{"Kamu", "Tajwid tepat", "Perlu diperbaiki", "Budi", "Belum dibaca"}));
  ASSERT_TRUE(tap(*s->legendButton()));
  drain();
  EXPECT_EQ(nav.kindAt(nav.depth() - 1), ui::RouteKind::sheet);
  {
    // The sheet is as tall as its entries take, laid out side by side (it was as tall as the
    // entries one under another, mostly blank).
    Gtk::Widget* sheet = nav.widgetAt(nav.depth() - 1);
    waitOneFrame(GTK_WIDGET(sheet->gobj()));
    drain();
    auto entries = findAll<Gtk::FlowBoxChild>(sheet);
    ASSERT_EQ(entries.size(), labels.size());
    int top = 0, bottom = 0, x = 0, y = 0;
    for (auto* e : entries) {
      ASSERT_TRUE(e->translate_coordinates(window, 0, e->get_allocated_height(), x, y));
      bottom = std::max(bottom, y);
    }
    ASSERT_TRUE(sheet->translate_coordinates(window, 0, sheet->get_allocated_height(), x, top));
    EXPECT_LE(top - bottom, 48) << "blank under the entries";
    ASSERT_TRUE(entries.back()->translate_coordinates(window, 0, 0, x, y));
    ASSERT_TRUE(entries.front()->translate_coordinates(window, 0, 0, x, top));
    EXPECT_LE(y - top, 2 * entries.front()->get_allocated_height() + 10) << "not side by side";
  }
  nav.pop();
  drain();

  // While finishing the button says so and is off.
  world.last()->emit(2001);
  runUntil([&] { return s->state().marking().heard().size() == 1; });
  auto hold = routes::on(fake, routes::kCoverage, fake::json(200, {{"ok", true}}));
  fake.script(hold, {fake::Fault::delayHead(std::chrono::milliseconds(200))});
  ASSERT_TRUE(tap(*s->finishButton()));
  EXPECT_EQ(s->finishLabel()->get_text(), "Menyimpan…");
  EXPECT_FALSE(s->finishButton()->get_sensitive());
  runUntil([&] { return dynamic_cast<ShareScreen*>(nav.visiblePage()) != nullptr; });
  EXPECT_NE(dynamic_cast<ShareScreen*>(nav.visiblePage()), nullptr);
}

}  // namespace
}  // namespace td::test
