// Khatam periods and their history: the period's title, colour and close button, closing it (its
// question, its failures and the refresh after), the history's texts and colours, the banner, the
// cards and the reader sheet with the public profile above it, pressed through GTK's event path.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "account/public_profile_screen.h"
#include "groups/group_khatam_screen.h"
#include "groups/group_widgets.h"
#include "groups/khatam_history_screen.h"
#include "groups_env.h"
#include "support/gtk_events.h"
#include "support/loop.h"
#include "ui/keys.h"

namespace td {
namespace {

using test::Json;
using test::runUntil;
namespace routes = test::routes;

api::KhatamCycle cycleNumbered(std::int64_t n) {
  api::KhatamCycle c;
  c.cycleNumber = n;
  return c;
}

// The local zone of the history's dates, for the test's length.
class Zone {
public:
  explicit Zone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~Zone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  std::optional<std::string> old_;
};

TEST(KhatamLogic, TitlesColoursDatesAndRanks) {
  EXPECT_EQ(periodTitle({}), "Periode ini");
  EXPECT_EQ(periodTitle({cycleNumbered(3), cycleNumbered(1), cycleNumbered(2)}), "Periode ke-4");

  const Color amber{0xFFB4820A};
  const struct {
    std::optional<std::string> text;
    Color color;
  } colours[] = {{"#A33A2A", Color{0xFFA33A2A}},
                 {"#a33a2a", Color{0xFFA33A2A}},
                 {"A33A2A", amber},
                 {"#A33A2", amber},
                 {"#A33A2AFF", amber},
                 {"#GG3A2A", amber},
                 {std::nullopt, amber}};
  for (const auto& c : colours) EXPECT_EQ(readerColor(c.text), c.color) << c.text.value_or("none");

  Zone jakarta("Asia/Jakarta");
  const struct {
    std::optional<std::string> closedAt;
    std::string shown;
  } dates[] = {{"2025-12-31T23:30:00Z", "1 Jan 2026"},
               {"2026-05-05T10:00:00", "5 Mei 2026"},
               {"2026-08-17T01:00:00+09:00", "16 Agu 2026"},
               {"kemarin", ""},
               {std::nullopt, ""}};
  for (const auto& d : dates) EXPECT_EQ(historyDate(d.closedAt), d.shown) << d.closedAt.value_or("none");

  std::vector<api::KhatamContributor> readers(3);
  readers[0].words = 120;
  readers[1].words = 340;
  readers[2].words = 200;
  const auto ranked = rankedReaders(readers);
  EXPECT_EQ(ranked[0].words, 340);
  EXPECT_EQ(ranked[1].words, 200);
  EXPECT_EQ(ranked[2].words, 120);
  EXPECT_EQ(readers[0].words, 120);  // the period's own list keeps its order
}

class Khatam : public test::ScreenFixture {
protected:
  Json detail(bool koordinator, int tasks, const Json& extra = Json::object()) {
    Json list = Json::array();
    for (int i = 0; i < tasks; ++i) list.push_back(routes::groupTask(100 + i, i + 1, i + 1));
    return routes::groupDetail(5, "Halaqah Subuh", list,
                               routes::merged({{"is_koordinator", koordinator},
                                               {"khatam_persen", 69.6},
                                               {"pages_done", 420},
                                               {"pages_total", 604},
                                               {"khatam_count", 2},
                                               {"tadarus_count", 1},
                                               {"total_ayat", 12345}},
                                              extra));
  }
  GroupKhatamScreen* open(const Json& group, std::vector<api::KhatamCycle> cycles) {
    return push<GroupKhatamScreen>(*context, api::GroupDetail::fromJson(group), std::move(cycles));
  }
};

TEST_F(Khatam, ShowsWhatThePagePassedAndTheCloseButtonByRoleAndTasks) {
  fake.clearLog();
  auto* screen = open(detail(true, 2), {cycleNumbered(3), cycleNumbered(1), cycleNumbered(2)});
  EXPECT_EQ(fake.requests().size(), 0u);  // opening loads nothing
  EXPECT_EQ(screen->titleLabel().get_text(), "Periode ke-4");
  EXPECT_EQ(screen->percentLabel().get_text(), "70%");
  EXPECT_EQ(khatamBarColor(69.6), khatamBarColor(10));  // amber: the exact value decides
  ASSERT_NE(screen->pagesLabel(), nullptr);
  EXPECT_EQ(screen->pagesLabel()->get_text(), "420 dari 604 halaman tuntas");
  ASSERT_EQ(screen->statBoxes().size(), 3u);
  EXPECT_EQ(screen->statBoxes()[0]->valueLabel().get_text(), "2\u00D7");
  EXPECT_EQ(screen->statBoxes()[1]->valueLabel().get_text(), "1\u00D7");
  EXPECT_EQ(screen->statBoxes()[2]->valueLabel().get_text(), "12.345");
  EXPECT_NEAR(screen->statBoxes()[0]->get_allocated_width(), screen->statBoxes()[2]->get_allocated_width(), 1);
  ASSERT_NE(screen->historyRow(), nullptr);
  EXPECT_EQ(screen->historyRow()->subtitleLabel()->get_text(), "3 periode selesai");
  nav().pop();
  settle();

  const struct {
    bool koordinator;
    int tasks;
    bool button, pages;
  } cases[] = {{true, 2, true, true}, {true, 0, false, false}, {false, 2, false, true}, {false, 0, false, false}};
  for (const auto& c : cases) {
    auto* s = open(detail(c.koordinator, c.tasks), {});
    EXPECT_EQ(s->closeButton() != nullptr, c.button) << c.koordinator << c.tasks;
    EXPECT_EQ(s->pagesLabel() != nullptr, c.pages) << c.koordinator << c.tasks;
    EXPECT_EQ(s->titleLabel().get_text(), "Periode ini");
    EXPECT_EQ(s->historyRow(), nullptr);
    nav().pop();
    settle();
  }
}

TEST_F(Khatam, ClosingAsksClosesRefreshesAndAFailureRefreshesToo) {
  // The service's world: the closed periods and the group as closing leaves them.
  // (shared: the fake may answer after the test's body, while the fixture tears down)
  auto world = std::make_shared<std::pair<Json, Json>>(detail(true, 2), Json::array({routes::khatamCycle(1)}));
  Json& group = world->first;
  Json& cycles = world->second;
  routes::on(fake, routes::kGroupDetail, [world](const fake::Request&) { return fake::json(200, world->first); });
  routes::on(fake, routes::kKhatamHistory, [world](const fake::Request&) {
    return fake::json(200, {{"cycles", world->second}});
  });
  routes::on(fake, routes::kCloseCycle, [world](const fake::Request&) {
    world->second.insert(world->second.begin(), routes::khatamCycle(2));
    world->first["khatam_count"] = 3;
    return fake::json(200, {{"cycle_number", 2}});
  });
  auto* screen = open(group, {api::KhatamCycle::fromJson(routes::khatamCycle(1))});
  EXPECT_EQ(screen->titleLabel().get_text(), "Periode ke-2");
  auto question = [&] { return test::findButton(topRoute()->gobj(), "Tutup periode"); };

  // Cancelled: nothing sent.
  ASSERT_TRUE(test::tap(*screen->closeButton()));
  ASSERT_TRUE(runUntil([&] { return question() != nullptr; }));
  const auto texts = test::labelTexts(topRoute()->gobj());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Tutup periode khatam?"), texts.end());
  ASSERT_TRUE(test::tap(test::findButton(topRoute()->gobj(), "Batal")));
  settle();
  EXPECT_EQ(routes::count(fake, routes::kCloseCycle), 0u);

  // Confirmed: busy with its label, the message, one revision, and the next period's title.
  const auto revision = context->signals->dataRevision.get();
  ASSERT_TRUE(test::tap(*screen->closeButton()));
  ASSERT_TRUE(runUntil([&] { return question() != nullptr; }));
  ASSERT_TRUE(test::tap(question()));
  ASSERT_NE(screen->busyOverlay().labelShown(), nullptr);
  EXPECT_EQ(screen->busyOverlay().labelShown()->get_text(), "Menutup periode\u2026");
  ASSERT_TRUE(runUntil([&] { return snackText() == "Periode khatam #2 ditutup."; }));
  EXPECT_EQ(context->signals->dataRevision.get(), revision + 1);
  ASSERT_TRUE(runUntil([&] { return screen->titleLabel().get_text() == "Periode ke-3"; }));
  EXPECT_EQ(screen->statBoxes()[0]->valueLabel().get_text(), "3\u00D7");
  EXPECT_EQ(screen->historyRow()->subtitleLabel()->get_text(), "2 periode selesai");

  // The answer lost after the service closed the period: the message, no revision, and the
  // screen shows what the service holds now.
  fake.script("POST /groups/:id/close-cycle", {fake::Fault::closeConnection});
  routes::on(fake, routes::kCloseCycle, fake::detail(409, "Periode sudah ditutup"));
  cycles.insert(cycles.begin(), routes::khatamCycle(3));
  fake.clearLog();
  ASSERT_TRUE(test::tap(*screen->closeButton()));
  ASSERT_TRUE(runUntil([&] { return question() != nullptr; }));
  ASSERT_TRUE(test::tap(question()));
  ASSERT_TRUE(runUntil([&] { return screen->titleLabel().get_text() == "Periode ke-4"; }));
  EXPECT_FALSE(snackText().empty());
  EXPECT_EQ(context->signals->dataRevision.get(), revision + 1);
  EXPECT_EQ(routes::count(fake, routes::kGroupDetail), 1u);
  EXPECT_FALSE(screen->state().busy());
  EXPECT_TRUE(screen->closeButton()->get_sensitive());

  // A refusal shows the service's text.
  const auto histories = routes::count(fake, routes::kKhatamHistory);
  ASSERT_TRUE(test::tap(*screen->closeButton()));
  ASSERT_TRUE(runUntil([&] { return question() != nullptr; }));
  ASSERT_TRUE(test::tap(question()));
  ASSERT_TRUE(runUntil([&] { return snackText() == "Periode sudah ditutup"; }));
  // (the refresh after the refusal draws the screen anew)
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kKhatamHistory) == histories + 1; }));
  settle();

  // The history row opens the history with the group's id and count.
  ASSERT_TRUE(test::tap(*screen->historyRow()));
  ASSERT_NE(top<KhatamHistoryScreen>(), nullptr);
  EXPECT_EQ(top<KhatamHistoryScreen>()->groupId(), 5);
  EXPECT_EQ(top<KhatamHistoryScreen>()->khatamCount(), 3);
}

// After the period is closed the keyboard is back where it was: on the close button while the group
// still has tasks to close, else (the service archived them) on the history, where the closed
// period went. The close is asked for by the keyboard.
TEST_F(Khatam, AfterClosingThePeriodTheKeyboardIsBackWhereItWas) {
  for (bool archived : {false, true}) {
    SCOPED_TRACE(archived ? "tasks archived" : "tasks kept");
    auto world = std::make_shared<std::pair<Json, Json>>(detail(true, 2), Json::array());
    routes::on(fake, routes::kGroupDetail, [world](const fake::Request&) { return fake::json(200, world->first); });
    routes::on(fake, routes::kKhatamHistory, [world](const fake::Request&) {
      return fake::json(200, {{"cycles", world->second}});
    });
    routes::on(fake, routes::kCloseCycle, [world, archived](const fake::Request&) {
      world->second.push_back(routes::khatamCycle(static_cast<std::int64_t>(world->second.size()) + 1));
      if (archived) world->first["tugas"] = Json::array();
      return fake::json(200, {{"cycle_number", world->second.size()}});
    });
    auto* screen = open(world->first, {});
    holdFocus();
    ASSERT_NE(screen->closeButton(), nullptr);
    screen->closeButton()->grab_focus();
    test::pressKey(window(), GDK_KEY_Return);
    Gtk::Widget* confirm = nullptr;
    ASSERT_TRUE(runUntil([&] {
      confirm = Glib::wrap(test::findButton(topRoute()->gobj(), "Tutup periode"));
      return confirm != nullptr;
    }));
    confirm->grab_focus();
    test::pressKey(window(), GDK_KEY_Return);
    ASSERT_TRUE(runUntil([&] { return screen->historyRow() != nullptr && !screen->state().busy(); }));
    ASSERT_TRUE(runUntil([&] {
      Gtk::Widget* f = focused();
      if (archived) return screen->closeButton() == nullptr && f && f->is_ancestor(*screen->historyRow());
      return f != nullptr && f == screen->closeButton();
    }));
    nav().pop();
    settle();
  }
}

class History : public test::ScreenFixture {
protected:
  KhatamHistoryScreen* open(std::int64_t count) {
    auto* screen = push<KhatamHistoryScreen>(*context, std::int64_t{5}, count);
    EXPECT_TRUE(runUntil([&] { return !screen->state().loading(); }));
    settle();
    return screen;
  }
};

TEST_F(History, CardsBannerSheetAndProfile) {
  Zone jakarta("Asia/Jakarta");
  Json readers = Json::array(
      {{{"user_id", 11}, {"name", "Siti"}, {"pages", 2}, {"words", 120}, {"color", "A33A2A"}},
       {{"user_id", 7}, {"name", "Ani"}, {"pages", 5}, {"words", 340}, {"percent", 40.4}},
       {{"user_id", 13}, {"name", "Hamid"}, {"pages", 3}, {"words", 200}, {"color", "#a33a2a"}}});
  routes::on(fake, routes::kKhatamHistory,
             fake::json(200, {{"cycles", Json::array({routes::khatamCycle(2, {{"closed_at", "2025-12-31T23:30:00Z"},
                                                                              {"percent", 69.5},
                                                                              {"summary", readers}}),
                                                      routes::khatamCycle(1, {{"closed_at", nullptr},
                                                                              {"is_khatam", false},
                                                                              {"top", nullptr},
                                                                              {"summary", Json::array()}})})}}));
  auto* screen = open(3);
  ASSERT_NE(screen->bannerLabel(), nullptr);
  EXPECT_EQ(screen->bannerLabel()->get_text(), "Grup ini sudah khatam 3 kali");
  ASSERT_EQ(screen->cards().size(), 2u);
  auto* khatam = screen->cards()[0];
  EXPECT_EQ(khatam->lineLabel().get_text(), "1 Jan 2026 \u00B7 3 pembaca");
  EXPECT_EQ(khatam->topLabel()->get_text(), "Tertinggi: Ani");
  EXPECT_EQ(khatam->percentLabel().get_text(), "70%");
  EXPECT_EQ(khatam->statusLabel().get_text(), "Khatam");
  ASSERT_NE(khatam->shareLabel(), nullptr);
  EXPECT_EQ(khatam->shareLabel()->get_text(), "Kamu berkontribusi 40%");
  auto* tadarus = screen->cards()[1];
  EXPECT_EQ(tadarus->lineLabel().get_text(), "3 pembaca");
  EXPECT_EQ(tadarus->topLabel(), nullptr);
  EXPECT_EQ(tadarus->statusLabel().get_text(), "Tadarus");
  EXPECT_EQ(tadarus->shareLabel(), nullptr);
  EXPECT_FALSE(tadarus->tappable());

  // The sheet ranks by words on a copy, marks the user, and draws bad colours in amber.
  ASSERT_TRUE(test::tap(*khatam->button()));
  settle();
  auto* sheet = test::findFirst<KhatamReaderSheet>(topRoute());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->titleLabel().get_text(), "Periode #2 \u00B7 70%");
  ASSERT_EQ(sheet->rows().size(), 3u);
  EXPECT_EQ(sheet->rows()[0]->nameLabel().get_text(), "Ani (Kamu)");
  EXPECT_TRUE(sheet->rows()[0]->marked());
  EXPECT_EQ(sheet->rows()[1]->nameLabel().get_text(), "Hamid");
  EXPECT_EQ(sheet->rows()[1]->rankColor(), Color{0xFFA33A2A});
  EXPECT_EQ(sheet->rows()[2]->nameLabel().get_text(), "Siti");
  EXPECT_EQ(sheet->rows()[2]->detailLabel().get_text(), "2 halaman \u00B7 120 kata");
  EXPECT_EQ(sheet->rows()[2]->rankColor(), Color{0xFFB4820A});
  EXPECT_FALSE(sheet->rows()[2]->marked());
  EXPECT_EQ(screen->state().cycles()[0].summary[0].name, "Siti");

  // A name opens the profile above the sheet, which is there again after it.
  const auto depth = nav().depth();
  ASSERT_TRUE(test::tap(sheet->rows()[1]->nameButton()));
  settle();
  ASSERT_NE(top<PublicProfileScreen>(), nullptr);
  EXPECT_EQ(top<PublicProfileScreen>()->userId(), 13);
  nav().pop();
  settle();
  EXPECT_EQ(nav().depth(), depth);
  EXPECT_EQ(test::findFirst<KhatamReaderSheet>(topRoute()), sheet);
}

// By keys: Tab from the back arrow reaches every card in order, those without readers too (and
// nothing that does not show), then goes round to the back arrow; the arrows go card to card.
TEST_F(History, TheKeyboardReachesEveryCard) {
  Json cycles = Json::array();
  for (int n = 6; n >= 1; --n)
    cycles.push_back(routes::khatamCycle(n, n % 2 ? Json{{"summary", Json::array()}} : Json::object()));
  routes::on(fake, routes::kKhatamHistory, fake::json(200, {{"cycles", cycles}}));
  auto* screen = open(2);
  ASSERT_EQ(screen->cards().size(), 6u);
  holdFocus();
  Gtk::Widget* back = test::backArrow(*screen);
  ASSERT_NE(back, nullptr);
  back->grab_focus();
  auto cardOf = [&](Gtk::Widget* w) -> KhatamCycleCard* {
    for (; w; w = w->get_parent())
      if (auto* c = dynamic_cast<KhatamCycleCard*>(w)) return c;
    return nullptr;
  };
  auto numberOf = [&](KhatamCycleCard* c) {
    const auto& cards = screen->cards();
    return std::find(cards.begin(), cards.end(), c) - cards.begin();
  };
  std::vector<long> reached;
  for (int k = 0; k < 12; ++k) {
    test::pressKey(window(), GDK_KEY_Tab);
    settle();
    Gtk::Widget* f = focused();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->get_is_drawable()) << "the focus went where nothing shows: " << G_OBJECT_TYPE_NAME(f->gobj());
    if (f == back) break;
    KhatamCycleCard* card = cardOf(f);
    ASSERT_NE(card, nullptr) << "the focus left the cards for " << G_OBJECT_TYPE_NAME(f->gobj());
    EXPECT_FALSE(ui::accessibleName(*f).empty());
    reached.push_back(numberOf(card));
  }
  EXPECT_EQ(reached, (std::vector<long>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(focused(), back);

  test::pressKey(window(), GDK_KEY_Tab);
  settle();
  ASSERT_EQ(numberOf(cardOf(focused())), 0);
  for (long i = 1; i < 6; ++i) {
    test::pressKey(window(), GDK_KEY_Down);
    settle();
    EXPECT_EQ(numberOf(cardOf(focused())), i);
  }
  test::pressKey(window(), GDK_KEY_Up);
  settle();
  EXPECT_EQ(numberOf(cardOf(focused())), 4);
  // Return on a card without readers does nothing; on one with readers it opens them.
  test::pressKey(window(), GDK_KEY_Up);
  settle();
  ASSERT_FALSE(screen->cards()[3]->tappable());
  const auto depth = nav().depth();
  test::pressKey(window(), GDK_KEY_Return);
  settle();
  EXPECT_EQ(nav().depth(), depth);
  test::pressKey(window(), GDK_KEY_Up);
  settle();
  ASSERT_TRUE(screen->cards()[2]->tappable());
  test::pressKey(window(), GDK_KEY_Return);
  EXPECT_TRUE(runUntil([&] { return test::findFirst<KhatamReaderSheet>(topRoute()) != nullptr; }));
}

// A history of 100,000 periods: its first cards show at once, only those near the view are built,
// and the keyboard goes on from card to card, building each as it comes.
TEST_F(History, AHundredThousandPeriodsShowTheirFirstCards) {
  Json cycles = Json::array();
  for (int n = 100000; n >= 1; --n) cycles.push_back({{"id", n}, {"cycle_number", n}});
  routes::on(fake, routes::kKhatamHistory, fake::json(200, {{"cycles", cycles}}));
  auto* screen = open(3);
  ASSERT_TRUE(runUntil([&] { return !screen->cards().empty(); }));
  settle();
  ASSERT_NE(screen->bannerLabel(), nullptr);
  EXPECT_TRUE(screen->bannerLabel()->get_is_drawable());
  const auto cards = screen->cards();
  EXPECT_LT(cards.size(), 20u);
  ASSERT_FALSE(cards.empty());
  EXPECT_EQ(cards.front()->lineLabel().get_text(), "0 pembaca");
  EXPECT_TRUE(cards.front()->percentLabel().get_is_drawable());
  EXPECT_TRUE(test::showsText(screen, "#100000"));
  // Drawn: the first card's number stands in the window's pixels.
  int x = 0, y = 0;
  ASSERT_TRUE(cards.front()->translate_coordinates(window(), 0, 0, x, y));
  EXPECT_GE(y, 0);
  EXPECT_LT(y, window().get_allocated_height());
  // Drawn: the card's number square stands in the window's pixels in its colour (a list taller than
  // cairo can draw showed nothing at all).
  cairo_surface_t* shot = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, window().get_allocated_width(),
                                                     window().get_allocated_height());
  cairo_t* cr = cairo_create(shot);
  gtk_widget_draw(GTK_WIDGET(window().gobj()), cr);
  cairo_destroy(cr);
  cairo_surface_flush(shot);
  EXPECT_LE(test::colorDistance(test::pixelAt(shot, x + 24, y + 20), palette::sand.argb), 8)
      << std::hex << test::pixelAt(shot, x + 24, y + 20);
  cairo_surface_destroy(shot);
}

// The last of 100,000 periods is reached as the first is (the list stands in for more rows than cairo
// draws): by End, by the scroll bar dragged to its end, and by Tab from the card before it; and a
// wheel step far down moves the cards by one step.
TEST_F(History, TheLastOfAHundredThousandPeriodsIsReached) {
  Json cycles = Json::array();
  for (int n = 100000; n >= 1; --n) cycles.push_back({{"id", n}, {"cycle_number", n}});
  routes::on(fake, routes::kKhatamHistory, fake::json(200, {{"cycles", cycles}}));
  auto* screen = open(3);
  ASSERT_TRUE(runUntil([&] { return !screen->cards().empty(); }));
  settle();
  Gtk::ScrolledWindow* scroll = nullptr;
  for (Gtk::Widget* w = screen->cards().front(); w && !scroll; w = w->get_parent())
    scroll = dynamic_cast<Gtk::ScrolledWindow*>(w);
  ASSERT_NE(scroll, nullptr);
  auto screenY = [&](Gtk::Widget& w) {
    int x = 0, y = 0;
    return w.translate_coordinates(*scroll, 0, 0, x, y) ? y : INT_MIN;
  };
  // The card of period `number` when it is built and stands whole in the view.
  auto shown = [&](const std::string& number) -> KhatamCycleCard* {
    for (auto* c : screen->cards()) {
      const int y = screenY(*c);
      if (test::showsText(c, number) && y >= 0 && y + c->get_allocated_height() <= scroll->get_allocated_height())
        return c;
    }
    return nullptr;
  };
  auto cardOf = [&](Gtk::Widget* w) -> KhatamCycleCard* {
    for (; w; w = w->get_parent())
      if (auto* c = dynamic_cast<KhatamCycleCard*>(w)) return c;
    return nullptr;
  };

  // By keys, from the first card: End shows the last, Home the first again.
  holdFocus();
  Gtk::Widget* back = test::backArrow(*screen);
  ASSERT_NE(back, nullptr);
  back->grab_focus();
  test::pressKey(window(), GDK_KEY_Tab);
  settle();
  ASSERT_NE(shown("#100000"), nullptr);
  ASSERT_EQ(cardOf(focused()), shown("#100000"));
  test::pressKey(window(), GDK_KEY_End);
  settle();
  EXPECT_NE(shown("#1"), nullptr);
  test::pressKey(window(), GDK_KEY_Home);
  settle();
  EXPECT_NE(shown("#100000"), nullptr);
  EXPECT_EQ(shown("#1"), nullptr);

  // The scroll bar dragged to its end by the pointer: the last card, drawn.
  Gtk::Scrollbar* bar = scroll->get_vscrollbar();
  ASSERT_NE(bar, nullptr);
  const double barLength = bar->get_allocated_height(), barMiddle = bar->get_allocated_width() / 2.0;
  ASSERT_TRUE(test::pointAt(GTK_WIDGET(bar->gobj()), barMiddle, 2));  // an overlay bar shows only then
  ASSERT_TRUE(test::drag(GTK_WIDGET(bar->gobj()), barMiddle, 2, 0, barLength));
  settle();
  KhatamCycleCard* last = shown("#1");
  ASSERT_NE(last, nullptr);
  int x = 0, y = 0;
  ASSERT_TRUE(last->translate_coordinates(window(), 0, 0, x, y));
  cairo_surface_t* shot = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, window().get_allocated_width(),
                                                     window().get_allocated_height());
  cairo_t* cr = cairo_create(shot);
  gtk_widget_draw(GTK_WIDGET(window().gobj()), cr);
  cairo_destroy(cr);
  cairo_surface_flush(shot);
  EXPECT_LE(test::colorDistance(test::pixelAt(shot, x + 24, y + 20), palette::sand.argb), 8)
      << std::hex << test::pixelAt(shot, x + 24, y + 20);
  cairo_surface_destroy(shot);

  // Tab from the card before the last reaches the last, in view.
  KhatamCycleCard* beforeLast = nullptr;
  for (auto* c : screen->cards())
    if (test::showsText(c, "#2")) beforeLast = c;
  ASSERT_NE(beforeLast, nullptr);
  beforeLast->grab_focus();
  settle();
  test::pressKey(window(), GDK_KEY_Tab);
  settle();
  ASSERT_NE(shown("#1"), nullptr);
  EXPECT_EQ(cardOf(focused()), shown("#1"));

  // Halfway up the bar, among the periods of the middle: a wheel step moves the cards by one step.
  ASSERT_TRUE(test::drag(GTK_WIDGET(bar->gobj()), barMiddle, barLength - 2, 0, -barLength / 2));
  settle();
  auto numberOf = [](KhatamCycleCard* c) {
    for (const auto& t : test::shownTexts(c))
      if (t.size() > 1 && t[0] == '#') return std::stoi(t.substr(1));
    return -1;
  };
  KhatamCycleCard* card = nullptr;  // the lowest card whole in view
  for (auto* c : screen->cards())
    if (shown("#" + std::to_string(numberOf(c))) == c) card = c;
  ASSERT_NE(card, nullptr);
  EXPECT_GT(numberOf(card), 30000);
  EXPECT_LT(numberOf(card), 70000);
  for (int step = 0; step < 3; ++step) {
    const int before = screenY(*card);
    const double value = scroll->get_vadjustment()->get_value();
    ASSERT_TRUE(test::scrollAt(GTK_WIDGET(scroll->gobj()), GDK_SCROLL_DOWN));
    settle();
    const double unit = scroll->get_vadjustment()->get_value() - value;
    ASSERT_GT(unit, 10);
    EXPECT_NEAR(screenY(*card), before - unit, 1) << "step " << step;
  }
}

TEST_F(History, NoBannerAtZeroAndAFailureLooksEmpty) {
  auto* screen = open(0);
  EXPECT_EQ(screen->bannerLabel(), nullptr);
  EXPECT_EQ(screen->cards().size(), 1u);
  nav().pop();
  settle();
  for (const auto& answer : {fake::detail(500, "Rusak"), fake::json(200, {{"cycles", Json::array()}})}) {
    routes::on(fake, routes::kKhatamHistory, answer);
    auto* s = open(2);
    ASSERT_NE(s->emptyLabel(), nullptr);
    EXPECT_EQ(s->emptyLabel()->get_text(), "Grup ini belum menuntaskan periode khatam.");
    nav().pop();
    settle();
  }
}

}  // namespace
}  // namespace td
