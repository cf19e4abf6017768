// The shell, the home tab and the invitation dialogs as real widgets on a navigator, against the
// fake service.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/scrolledwindow.h>

#include "core/scheduler.h"
#include "frame/home_tab.h"
#include "frame/main_shell.h"
#include "frame/main_shell_state.h"
#include "groups/group_detail_screen.h"
#include "groups/org_invites.h"
#include "groups/task_detail_screen.h"
#include "mushaf/pending_coverage.h"
#include "mushaf/reading_screen.h"
#include "notifications/notif_unread.h"
#include "shell_env.h"
#include "social/leaderboard_screen.h"
#include "support/gtk_events.h"
#include "support/invites_over.h"
#include "support/loop.h"
#include "ui/nav_bar.h"
#include "ui/navigator.h"
#include "ui/placeholder_screen.h"
#include "ui/settings.h"

namespace td {
namespace {

using fake::Json;
namespace routes = test::routes;

// The pages on a navigator in an offscreen window of the launcher's size.
class WidgetTest : public test::ScreensOn<test::SessionTest> {
protected:
  WidgetTest() {
    hostOptions.offscreen = true;
    hostOptions.basePage = false;
  }
  void serveTasks(Json items) {
    routes::on(fake, routes::kAssignments,
               fake::json(200, {{"grup", Json::array({routes::tugasGroup("Tadarus Pagi", std::move(items))})}}));
  }
};

// A click on item `i` of the bar, where the pointer would press it.
bool tapItem(ui::GlassNav& bar, int i) {
  const ui::GlassNavGeometry g(bar.get_allocated_width());
  const auto& r = g.items[static_cast<std::size_t>(i)];
  return test::tapAt(GTK_WIDGET(bar.gobj()), r.x + r.w / 2, r.y + r.h / 2);
}

TEST_F(WidgetTest, ShellTabsBadgeAndDot) {
  routes::on(fake, routes::kUnreadCount, fake::json(200, {{"count", 0}}));
  AppContext a = *context;
  auto* shell = push<MainShell>(a, std::function<void()>([] {}));
  ASSERT_NE(shell, nullptr);
  auto& bar = shell->nav();
  test::runUntil([&] { return bar.badgeText().has_value(); });
  EXPECT_EQ(bar.badgeText(), "#5");
  EXPECT_EQ(shell->visibleTab(), &shell->home());

  EXPECT_FALSE(bar.dotShown());
  auto drawn = [&] {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bar.get_allocated_width(),
                                                    bar.get_allocated_height());
    cairo_t* cr = cairo_create(s);
    gtk_widget_draw(GTK_WIDGET(bar.gobj()), cr);
    cairo_destroy(cr);
    return s;
  };
  cairo_surface_t* without = drawn();
  context->signals->notifUnread.set(1);
  EXPECT_TRUE(bar.dotShown());
  // The dot changes its own few pixels only (a path left open after a label once drew a line to it).
  {
    cairo_surface_t* with = drawn();
    const ui::Rect dot = ui::GlassNavGeometry(bar.get_allocated_width()).dot();
    cairo_surface_flush(with);
    cairo_surface_flush(without);
    auto px = [](cairo_surface_t* s, int x, int y) {
      return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                    y * cairo_image_surface_get_stride(s))[x];
    };
    auto distance = [](std::uint32_t a, std::uint32_t b) {
      int d = 0;
      for (int shift = 0; shift < 32; shift += 8)
        d = std::max(d, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
      return d;
    };
    int changed = 0, outside = 0;
    for (int y = 0; y < bar.get_allocated_height(); ++y)
      for (int x = 0; x < bar.get_allocated_width(); ++x) {
        if (distance(px(with, x, y), px(without, x, y)) < 16) continue;
        ++changed;
        outside += x < dot.x - 2 || x > dot.x + dot.w + 2 || y < dot.y - 2 || y > dot.y + dot.h + 2;
      }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(outside, 0);
    cairo_surface_destroy(with);
  }
  cairo_surface_destroy(without);

  // A tap goes through the notifier; the stack and the bar follow.
  const auto homeLoads = routes::count(fake, routes::kAssignments);
  ASSERT_TRUE(tapItem(bar, 0));  // already shown: no reload
  test::drain();
  EXPECT_EQ(routes::count(fake, routes::kAssignments), homeLoads);
  ASSERT_TRUE(tapItem(bar, 2));
  EXPECT_EQ(bar.tab(), 2);
  EXPECT_NE(dynamic_cast<LeaderboardScreen*>(shell->visibleTab()), nullptr);
  ASSERT_TRUE(tapItem(bar, 0));
  EXPECT_EQ(shell->visibleTab(), &shell->home());
  test::runUntil([&] { return routes::count(fake, routes::kAssignments) == homeLoads + 1; });
  EXPECT_EQ(routes::count(fake, routes::kAssignments), homeLoads + 1);
}

TEST_F(WidgetTest, HomeTabShowsHeroRowsAndEmptyView) {
  serveTasks(Json::array({routes::tugasItem(11, 12, 12, {{"status", "gagal"}, {"persen", 10.0}}),
                          routes::tugasItem(12, 12, 14, {{"persen", 0.5}, {"tartil_required", true}}),
                          routes::tugasItem(13, 20, 21, {{"selesai", true}, {"persen", 100.0}})}));
  AppContext a = *context;
  auto* home = push<HomeScreen>(a, std::function<void()>([] {}));
  ASSERT_NE(home, nullptr);
  // The rows once their list is laid out.
  test::runUntil([&] { return home->heroCard() != nullptr && home->rows().size() == 2; });
  auto* hero = home->heroCard();
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->tagLabel().get_text(), "LANJUTKAN");
  EXPECT_EQ(hero->readLabel().get_text(), "Lanjut baca");
  EXPECT_EQ(hero->verseLabel().get_text(), "Al-Baqarah 1\u201316");
  EXPECT_EQ(hero->detailLabel().get_text(), "Halaman 12\u201314 \u00B7 Tadarus Pagi");
  EXPECT_TRUE(hero->sparkleShown());
  ASSERT_NE(home->heading(), nullptr);
  EXPECT_EQ(home->heading()->get_text(), "Tugas lainnya");
  ASSERT_EQ(home->rows().size(), 2u);
  EXPECT_EQ(home->rows()[0]->subtitleLabel().get_text(), "Lewat tenggat \u00B7 Halaman 12");
  EXPECT_TRUE(home->rows()[1]->checked());
  EXPECT_NE(home->ngajiCard(), nullptr);

  // A tartil task with the server engine: a snack bar for four seconds, no reading screen.
  context->settings->engine = EngineMode::server;
  FakeScheduler clock;
  setScheduler(&clock);
  ASSERT_TRUE(test::tap(hero->readButton()));
  test::drain();
  const auto depth = nav().depth();
  EXPECT_EQ(nav().kindAt(depth - 1), ui::RouteKind::snackBar);
  EXPECT_EQ(top<ReadingScreen>(), nullptr);
  clock.advance(std::chrono::milliseconds(3999));
  EXPECT_EQ(nav().depth(), depth);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(nav().depth(), depth - 1);
  setScheduler(nullptr);
  context->settings->engine = EngineMode::onDevice;
  // A real pointer tap on the button, as the card around it also takes taps: only the reading opens.
  ASSERT_TRUE(test::tap(hero->readButton()));
  test::drain();
  auto* reading = top<ReadingScreen>();
  ASSERT_NE(reading, nullptr);
  EXPECT_EQ(top<TaskDetailScreen>(), nullptr);
  EXPECT_EQ(reading->pageStart(), 12);
  EXPECT_EQ(reading->pageEnd(), 14);

  // Back from the reading screen: a reload; no tasks now gives the empty view.
  serveTasks(Json::array());
  nav().pop();
  test::runUntil([&] { return home->exploreButton() != nullptr; });
  ASSERT_NE(home->exploreButton(), nullptr);
  EXPECT_EQ(home->heroCard(), nullptr);
  EXPECT_NE(home->ngajiCard(), nullptr);
  context->signals->mainShellTabRequest.set(0);
  ASSERT_TRUE(test::tap(*home->exploreButton()));
  EXPECT_EQ(context->signals->mainShellTabRequest.get(), 1);
}

// On a wide window the phone-sized column keeps a readable width, centred, and the bar follows it.
TEST_F(WidgetTest, OnAWideWindowTheHomeTabKeepsAReadableColumn) {
  serveTasks(Json::array({routes::tugasItem(11, 12, 12, {{"persen", 10.0}})}));
  nav().widget().set_size_request(1920, 1080);
  AppContext a = *context;
  auto* shell = push<MainShell>(a, std::function<void()>([] {}));
  ASSERT_NE(shell, nullptr);
  auto& home = shell->home();
  ASSERT_TRUE(test::runUntil([&] { return home.heroCard() != nullptr; }));
  // The card is laid out on a frame after the one that builds it, a loaded machine's frames apart.
  ASSERT_TRUE(test::runUntil([&] {
    return home.heroCard()->readButton().get_allocated_width() > 1 && shell->nav().get_allocated_width() > 1;
  }));
  test::settle();
  auto centreOf = [&](Gtk::Widget& w) {
    int x = 0, y = 0;
    w.translate_coordinates(window(), 0, 0, x, y);
    return x + w.get_allocated_width() / 2.0;
  };
  Gtk::Button& read = home.heroCard()->readButton();
  EXPECT_GT(read.get_allocated_width(), 200);
  EXPECT_LE(read.get_allocated_width(), 680);
  EXPECT_LE(home.heroCard()->get_allocated_width(), 680);
  EXPECT_NEAR(centreOf(*home.heroCard()), 960, 1);
  EXPECT_LE(shell->nav().get_allocated_width(), 680);
  EXPECT_NEAR(centreOf(shell->nav()), 960, 1);
  // The narrower bar still takes its taps.
  ASSERT_TRUE(tapItem(shell->nav(), 2));
  EXPECT_EQ(shell->nav().tab(), 2);
}

// A task row answers the pointer anywhere on it, its progress ring included: its task's page opens.
TEST_F(WidgetTest, HomeTaskRowsOpenTheirTask) {
  serveTasks(Json::array(
      {routes::tugasItem(11, 12, 12, {{"persen", 40.0}}),
       routes::tugasItem(
           12, 20, 20,
           {{"persen", 25.0}, {"surah_start", 2}, {"ayah_start", 30}, {"surah_end", 2}, {"ayah_end", 37}})}));
  AppContext a = *context;
  auto* home = push<HomeScreen>(a, std::function<void()>([] {}));
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(test::runUntil([&] { return home->rows().size() == 1; }));
  test::drain();
  auto* row = home->rows()[0];
  ASSERT_TRUE(test::tapAt(GTK_WIDGET(row->gobj()), 38, row->get_allocated_height() / 2.0));  // on the ring
  test::drain();
  auto* detail = top<TaskDetailScreen>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->view().heading, std::string(row->titleLabel().get_text()));
}

// The home tab's rows and the bar's tabs are controls of the keyboard: Return opens a row, space
// chooses a tab; a screen reader reads the tabs as tabs, the shown one checked.
TEST_F(WidgetTest, TheKeyboardReachesTheRowsAndTheTabs) {
  serveTasks(Json::array({routes::tugasItem(11, 12, 12, {{"persen", 40.0}}), routes::tugasItem(12, 20, 20)}));
  AppContext a = *context;
  auto* shell = push<MainShell>(a, std::function<void()>([] {}));
  auto& home = shell->home();
  ASSERT_TRUE(test::runUntil([&] { return home.rows().size() == 1 && home.heroCard(); }));
  test::drain();
  auto* tabs = dynamic_cast<ui::GlassNavTabs*>(shell->nav().get_parent());
  ASSERT_NE(tabs, nullptr);
  for (int i = 0; i < 4; ++i) {
    AtkObject* t = gtk_widget_get_accessible(GTK_WIDGET(tabs->tabButton(i).gobj()));
    EXPECT_EQ(atk_object_get_role(t), ATK_ROLE_PAGE_TAB);
    AtkStateSet* states = atk_object_ref_state_set(t);
    EXPECT_EQ(atk_state_set_contains_state(states, ATK_STATE_CHECKED), i == 0) << i;
    g_object_unref(states);
  }
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(tabs->tabButton(2).gobj()))), "Peringkat");

  // The row and the tab take the keyboard's focus and act on its keys (Tab's path through the shell
  // is the walk's).
  GtkWidget* win = GTK_WIDGET(window().gobj());
  ASSERT_TRUE(home.rows()[0]->get_can_focus());
  home.rows()[0]->grab_focus();
  test::pressKey(win, GDK_KEY_Return);
  test::drain();
  ASSERT_NE(top<TaskDetailScreen>(), nullptr);
  nav().pop();
  test::drain();
  tabs->tabButton(2).grab_focus();
  test::pressKey(win, GDK_KEY_space);
  ASSERT_TRUE(test::runUntil([&] { return shell->nav().tab() == 2; }));
  EXPECT_TRUE(tabs->tabButton(2).get_active());
  EXPECT_FALSE(tabs->tabButton(0).get_active());
}

using test::InvitesOver;

TEST_F(WidgetTest, InvitationsOneAtATimeAndTheGroupPageAfterAnAcceptance) {
  Json second = routes::orgInvite(2, 32, "Kantor");
  second["org_name"] = nullptr;
  second["is_member"] = true;
  routes::on(fake, routes::kOrgInvites,
             fake::json(200, {{"invites", Json::array({routes::orgInvite(1, 31, "Halaqah"), second})}}));
  auto* page = push<PlaceholderScreen>(std::string("Shell"), false);
  LiveToken live;
  InvitesOver host(*page, *context);
  auto run = showOrgInvites(host, live.weak(), *auth);
  test::runUntil([&] { return top<OrgInviteDialog>() != nullptr; });
  auto* first = top<OrgInviteDialog>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->titleLabel().get_text(), "Yayasan mengajak Anda ke grup \u201CHalaqah\u201D");
  ASSERT_TRUE(test::tap(first->acceptButton()));
  test::runUntil([&] { return top<GroupDetailScreen>() != nullptr; });
  ASSERT_NE(top<GroupDetailScreen>(), nullptr);
  EXPECT_EQ(top<GroupDetailScreen>()->groupId(), 31);
  EXPECT_EQ(routes::last(fake, routes::kOrgInviteReply)->path, "/partner-admin/invites/1/31");
  nav().pop();  // the group page closes: only now the second invitation
  test::runUntil([&] { return top<OrgInviteDialog>() != nullptr; });
  auto* dialog = top<OrgInviteDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->titleLabel().get_text(), "Sebuah organisasi mengajak Anda ke grup \u201CKantor\u201D");
  EXPECT_EQ(dialog->introLabel().get_text(),
            "Kalau Anda menyetujui, Anda menautkan akun ke data kepegawaian Anda di Sebuah organisasi, dan "
            "mengizinkan sistem mereka membaca rekap mengaji Anda di sini, otomatis dan terjadwal.");
  // A failed answer stays in the dialog with its full text form.
  routes::on(fake, routes::kOrgInviteReply, fake::detail(500, "Coba lagi nanti"));
  ASSERT_TRUE(test::tap(dialog->laterButton()));
  EXPECT_FALSE(dialog->acceptButton().get_sensitive());
  test::runUntil([&] { return dialog->state().error().has_value(); });
  EXPECT_EQ(dialog->errorLabel().get_text(), "Exception: Coba lagi nanti");
  // In sight, though this invitation's text is longer than its scrolled pane.
  test::settle();
  auto inSight = [](Gtk::Widget& w) {
    for (auto* a = w.get_parent(); a; a = a->get_parent())
      if (auto* pane = dynamic_cast<Gtk::ScrolledWindow*>(a)) {
        int x = 0, y = 0;
        if (!w.translate_coordinates(*pane, 0, 0, x, y)) return false;
        if (y < 0 || y + w.get_allocated_height() > pane->get_allocated_height()) return false;
      }
    return w.get_mapped();
  };
  EXPECT_TRUE(inSight(dialog->errorLabel()));
  EXPECT_TRUE(dialog->acceptButton().get_sensitive());
  routes::on(fake, routes::kOrgInviteReply, fake::json(200, Json::object()));
  ASSERT_TRUE(test::tap(dialog->declineButton()));
  test::runUntil([&] { return run.done(); });
  EXPECT_TRUE(run.done());
  EXPECT_EQ(top<GroupDetailScreen>(), nullptr);
}

// Signing out while an invitation asks: the shell goes and the navigator is emptied, as the
// logout does; nothing further is asked or sent.
TEST_F(WidgetTest, SigningOutDuringAnInvitationEndsTheRun) {
  routes::on(fake, routes::kOrgInvites,
             fake::json(200, {{"invites", Json::array({routes::orgInvite(1, 31, "Halaqah"),
                                                       routes::orgInvite(2, 32, "Kantor")})}}));
  auto* page = push<PlaceholderScreen>(std::string("Shell"), false);
  auto live = std::make_unique<LiveToken>();
  InvitesOver host(*page, *context);
  auto run = showOrgInvites(host, live->weak(), *auth);
  ASSERT_TRUE(test::runUntil([&] { return top<OrgInviteDialog>() != nullptr; }));
  live.reset();
  nav().popUntilFirst();
  ASSERT_TRUE(test::runUntil([&] { return run.done(); }));
  test::runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(top<OrgInviteDialog>(), nullptr);
  EXPECT_EQ(routes::count(fake, routes::kOrgInviteReply), 0u);
}

TEST_F(WidgetTest, HomeTabReloadsOnF5AndWhenScrolledPastTheTop) {
  serveTasks(Json::array({routes::tugasItem(11, 12, 12, {{"persen", 0.5}})}));
  AppContext a = *context;
  auto* home = push<HomeScreen>(a, std::function<void()>([] {}));
  ASSERT_NE(home, nullptr);
  auto shownList = [&]() -> GtkWidget* {
    if (!home->heroCard()) return nullptr;
    for (GtkWidget* w : test::descendants(GTK_WIDGET(home->gobj())))
      if (GTK_IS_SCROLLED_WINDOW(w) && gtk_widget_is_drawable(w) && gtk_widget_get_allocated_height(w) > 1) return w;
    return nullptr;
  };
  ASSERT_TRUE(test::runUntil([&] { return shownList() != nullptr; }));
  const auto loads = routes::count(fake, routes::kAssignments);
  test::pressKey(GTK_WIDGET(home->gobj()), GDK_KEY_F5);
  EXPECT_TRUE(test::runUntil([&] { return routes::count(fake, routes::kAssignments) == loads + 1; }));
  ASSERT_TRUE(test::runUntil([&] { return shownList() != nullptr; }));
  ASSERT_TRUE(test::scrollAt(shownList(), GDK_SCROLL_UP));
  EXPECT_TRUE(test::runUntil([&] { return routes::count(fake, routes::kAssignments) == loads + 2; }));
}

// A reading kept on disk through an outage goes as soon as the home tab finds the service again
// ("Coba lagi" here), once: reloads while it is under way send it no second time, and a reload
// after it was taken sends nothing.
TEST_F(WidgetTest, AReadingKeptThroughAnOutageGoesOnceWhenCobaLagiFindsTheServiceAgain) {
  const Json body = {{"page_start", 12},
                     {"page_end", 12},
                     {"hits", Json::array({{{"word_id", 2001}}})},
                     {"client_uuid", "kept-1"},
                     {"final", true}};
  PendingCoverage::keep(7, body);
  std::vector<fake::Responder> held;
  fake.onAsync("POST", "/me/coverage", [&](const fake::Request&, fake::Responder answer) { held.push_back(answer); });
  routes::on(fake, routes::kAssignments, fake::detail(500, "Server sedang sibuk"));

  AppContext a = *context;
  auto* home = push<HomeScreen>(a, std::function<void()>([] {}));
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(test::runUntil([&] { return button("Coba lagi") != nullptr; }));
  EXPECT_EQ(fake.count("POST", "/me/coverage"), 0u);

  serveTasks(Json::array({routes::tugasItem(11, 12, 12)}));
  press("Coba lagi");
  ASSERT_TRUE(test::runUntil([&] { return held.size() == 1; }));
  EXPECT_EQ(fake.last("POST", "/me/coverage")->json(), body);
  // The tab reloads while the chunk is under way: it is not sent beside itself.
  const auto before = routes::count(fake, routes::kAssignments);
  test::pressKey(GTK_WIDGET(home->gobj()), GDK_KEY_F5);
  ASSERT_TRUE(test::runUntil([&] { return routes::count(fake, routes::kAssignments) > before; }));
  test::runFor(std::chrono::milliseconds(200));
  const auto loads = routes::count(fake, routes::kAssignments);
  EXPECT_EQ(held.size(), 1u);

  held[0](fake::json(200, {{"ok", true}}));
  ASSERT_TRUE(test::runUntil([] { return PendingCoverage::files(7).empty(); }));
  // What the service took counts up the data revision: the tab reloads, and sends nothing more.
  ASSERT_TRUE(test::runUntil([&] { return routes::count(fake, routes::kAssignments) > loads; }));
  test::runFor(std::chrono::milliseconds(200));
  EXPECT_EQ(fake.count("POST", "/me/coverage"), 1u);
}

}  // namespace
}  // namespace td
