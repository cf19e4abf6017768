// The home tab with as many assignments as the service sends (10,000, from several groups), in the
// main shell as the program shows it: the tab opens with a screenful of rows and answers while it
// loads (the longest main-loop stall goes to the log; its figures are in bench/), the last row is
// reached by scrolling and by the keyboard, and a row still opens its task.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <iostream>
#include <vector>

#include "frame/home_tab.h"
#include "frame/main_shell.h"
#include "groups/task_detail_screen.h"
#include "shell_env.h"
#include "support/focus_ring.h"
#include "support/gtk_events.h"
#include "support/loop.h"
#include "support/stall_meter.h"
#include "ui/keys.h"
#include "ui/nav_bar.h"

namespace td {
namespace {

using fake::Json;
namespace routes = test::routes;

class HomeLongList : public test::ScreensOn<test::SessionTest> {
protected:
  HomeLongList() { hostOptions.basePage = false; }
  // `n` tasks over four groups, one per page of the Mushaf over and over; the first one finished.
  void serveTasks(int n) {
    Json groups = Json::array();
    for (int g = 0; g < 4; ++g) {
      Json items = Json::array();
      for (int i = g * n / 4; i < (g + 1) * n / 4; ++i) {
        const int page = i % 604 + 1;
        items.push_back(routes::tugasItem(20000 + i, page, page,
                                          i == 0 ? Json{{"selesai", true}, {"persen", 100.0}}
                                                 : Json{{"persen", static_cast<double>(i % 100)}}));
      }
      groups.push_back(routes::tugasGroup("Grup " + std::to_string(g + 1), std::move(items)));
    }
    routes::on(fake, routes::kAssignments, fake::json(200, {{"grup", std::move(groups)}}));
  }
  void holdKeyboardFocus() { test::holdKeyboardFocus(window()); }
  static std::size_t indexOf(HomeScreen& home, TaskRowView* row) { return *home.taskList()->indexOf(*row); }
};

TEST_F(HomeLongList, TenThousandAssignmentsBuildOnlyTheRowsInView) {
  const int n = 10000;
  serveTasks(n);
  test::StallMeter meter;
  AppContext a = *context;
  auto* shell = push<MainShell>(a, std::function<void()>([] {}));
  ASSERT_NE(shell, nullptr);
  HomeScreen& home = shell->home();
  ASSERT_TRUE(test::runUntil([&] { return !home.rows().empty(); }, std::chrono::seconds(60)));
  settle();
  std::cout << "[ stall    ] 10,000 assignments: longest main-loop stall while opening "
            << meter.longest().count() / 1000 << " ms\n";
  EXPECT_GT(meter.answers(), 0);  // the UI answered while the tab loaded

  // The hero is the first unfinished task (the second); the list holds the others.
  ASSERT_NE(home.heroCard(), nullptr);
  EXPECT_EQ(home.heroCard()->detailLabel().get_text(), "Halaman 2 \u00B7 Grup 1");
  ASSERT_NE(home.taskList(), nullptr);
  EXPECT_EQ(home.taskList()->count(), static_cast<std::size_t>(n - 1));
  EXPECT_TRUE(home.rows().front()->checked());
  EXPECT_LT(home.rows().size(), 60u);
  EXPECT_LT(test::allWidgets(&home).size(), 1500u);

  // Scrolled to the end as a dragged scroll bar: the last task, still a screenful of rows.
  auto adj = home.scroller()->get_vadjustment();
  for (int step = 1; step <= 10; ++step) {
    adj->set_value((adj->get_upper() - adj->get_page_size()) * step / 10);
    settle();
  }
  ASSERT_FALSE(home.rows().empty());
  TaskRowView* last = home.rows().back();
  EXPECT_EQ(indexOf(home, last), static_cast<std::size_t>(n - 2));
  EXPECT_EQ(last->subtitleLabel().get_text(), "Halaman " + std::to_string((n - 1) % 604 + 1) + " \u00B7 Grup 4");
  EXPECT_LT(home.rows().size(), 60u);
  tap(last);
  ASSERT_TRUE(test::runUntil([&] { return top<TaskDetailScreen>() != nullptr; }));
  EXPECT_EQ(top<TaskDetailScreen>()->view().heading, std::string(last->titleLabel().get_text()));
  nav().pop();
  settle();

  // Back at the top, the keyboard from the bar goes back into the tab: its last control is the
  // last row, scrolled into view.
  adj->set_value(0);
  settle();
  auto* tabs = dynamic_cast<ui::GlassNavTabs*>(shell->nav().get_parent());
  ASSERT_NE(tabs, nullptr);
  holdKeyboardFocus();
  tabs->tabButton(0).grab_focus();
  test::pressKey(window(), GDK_KEY_Tab, GDK_SHIFT_MASK);
  settle();
  auto* focused = dynamic_cast<TaskRowView*>(window().get_focus());
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(indexOf(home, focused), static_cast<std::size_t>(n - 2));
  EXPECT_GT(adj->get_value(), adj->get_upper() / 2);
  EXPECT_LT(home.rows().size(), 60u);
  test::pressKey(window(), GDK_KEY_Return);
  ASSERT_TRUE(test::runUntil([&] { return top<TaskDetailScreen>() != nullptr; }));
  EXPECT_EQ(top<TaskDetailScreen>()->view().heading, std::string(focused->titleLabel().get_text()));
}

// Tab goes through the tab from the top down (the personal card, the hero's texts and buttons, the
// rows), then the bar; Return on a row opens its task.
TEST_F(HomeLongList, TabFollowsTheReadingOrderToEveryRow) {
  serveTasks(4);
  AppContext a = *context;
  auto* shell = push<MainShell>(a, std::function<void()>([] {}));
  ASSERT_NE(shell, nullptr);
  HomeScreen& home = shell->home();
  ASSERT_TRUE(test::runUntil([&] { return home.rows().size() == 3 && home.heroCard() && home.ngajiCard(); }));
  settle();
  auto* tabs = dynamic_cast<ui::GlassNavTabs*>(shell->nav().get_parent());
  ASSERT_NE(tabs, nullptr);
  holdKeyboardFocus();
  Gtk::Widget* start = &tabs->tabButton(3);
  start->grab_focus();
  std::vector<Gtk::Widget*> order;
  for (int k = 0; k < 40; ++k) {
    test::pressKey(window(), GDK_KEY_Tab);
    settle();
    Gtk::Widget* f = window().get_focus();
    ASSERT_NE(f, nullptr);
    if (f == start) break;
    order.push_back(f);
  }
  auto at = [&](Gtk::Widget* w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
  auto inside = [](Gtk::Widget* w, Gtk::Widget* root) {
    for (; w; w = w->get_parent())
      if (w == root) return true;
    return false;
  };
  HeroCard& hero = *home.heroCard();
  const auto rows = home.rows();
  std::vector<Gtk::Widget*> expected = {&hero.readButton(), &hero.giveBackButton(), rows[0], rows[1], rows[2],
                                        &tabs->tabButton(0)};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_LT(at(expected[i]), static_cast<long>(order.size())) << "control " << i << " never had the focus";
    if (i > 0) EXPECT_LT(at(expected[i - 1]), at(expected[i])) << i;
  }
  // Within the tab, each control is below (or on the line of and right of) the one before.
  Gtk::Widget* content = home.scroller()->get_child();
  int lastY = -1, lastX = -1, inHome = 0, beforeHero = 0;
  for (Gtk::Widget* f : order) {
    if (!inside(f, &home)) continue;
    ++inHome;
    beforeHero += inside(f, home.ngajiCard());
    int x = 0, y = 0;
    ASSERT_TRUE(f->translate_coordinates(*content, 0, 0, x, y));
    EXPECT_TRUE(y > lastY || (y == lastY && x > lastX)) << ui::accessibleName(*f);
    lastY = y;
    lastX = x;
  }
  EXPECT_GT(beforeHero, 0);                    // the personal card's controls come first
  EXPECT_EQ(inHome, at(&tabs->tabButton(0)));  // and the bar after all of the tab

  // Back to the last row by keys; Return opens its task.
  while (window().get_focus() != rows[2]) {
    test::pressKey(window(), GDK_KEY_Tab, GDK_SHIFT_MASK);
    settle();
    ASSERT_TRUE(inside(window().get_focus(), shell));
  }
  test::pressKey(window(), GDK_KEY_Return);
  ASSERT_TRUE(test::runUntil([&] { return top<TaskDetailScreen>() != nullptr; }));
  EXPECT_EQ(top<TaskDetailScreen>()->view().heading, std::string(rows[2]->titleLabel().get_text()));
}

// The hero card's texts and a task row are controls of their own: each ring goes round the whole
// control in the room left for it, clear of what it holds (it lay on the hero's texts, and the
// progress bar and a row's mark crossed it), at 3:1 against what lies beside it.
TEST_F(HomeLongList, TheHeroTextsAndTheRowsHaveRingsClearOfWhatTheyHold) {
  serveTasks(4);
  AppContext a = *context;
  auto* shell = push<MainShell>(a, std::function<void()>([] {}));
  ASSERT_NE(shell, nullptr);
  HomeScreen& home = shell->home();
  ASSERT_TRUE(test::runUntil([&] { return home.rows().size() == 3 && home.heroCard(); }));
  settle();
  holdKeyboardFocus();
  HeroCard& hero = *home.heroCard();
  TaskRowView& row = *home.rows()[1];
  // The kit draws a panel's ring 3 px inside its edge, its outer corners of 12.
  const struct {
    const char* name;
    Gtk::Widget& control;
    Gtk::Widget& content;
  } cases[] = {{"hero texts", hero.head(), hero.texts()}, {"task row", row, *row.get_child()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Focused once first: the tab scrolls a control clear of the floating bar.
    c.control.grab_focus();
    settle();
    test::Outline outline = test::outlineOf(c.control, 15);
    outline.content = test::windowArea(c.content);
    EXPECT_TRUE(test::ringFollows(test::focusRingAlong(c.control, outline)));
  }
  // The bar stands in the texts, so clear of the ring too.
  EXPECT_TRUE(hero.progress().is_ancestor(hero.texts()));
}

// Back on the shell while the tab reloads (as after a reading it opened), the keyboard waits on the
// shell's first control, then comes back to the hero's read button once the tab is built anew.
TEST_F(HomeLongList, BackWhileTheTabReloadsTheKeyboardReturnsToTheHerosReadButton) {
  serveTasks(4);
  AppContext a = *context;
  auto* shell = push<MainShell>(a, std::function<void()>([] {}));
  ASSERT_NE(shell, nullptr);
  HomeScreen& home = shell->home();
  ASSERT_TRUE(test::runUntil([&] { return home.heroCard() != nullptr; }));
  settle();
  holdKeyboardFocus();
  home.heroCard()->readButton().grab_focus();
  push<Gtk::Button>(std::string("Halaman"));
  ASSERT_TRUE(test::runUntil([&] { return window().get_focus() && !window().get_focus()->is_ancestor(*shell); }));

  // The tab's answer held: it reloads while covered, and is loading still when it shows again.
  std::vector<fake::Responder> held;
  fake.onAsync("GET", "/me/assignments", [&held](const fake::Request&, fake::Responder r) { held.push_back(r); });
  home.pullToRefresh();
  ASSERT_TRUE(test::runUntil([&] { return home.spinnerShown() && !held.empty(); }));
  nav().pop();
  ASSERT_TRUE(test::runUntil([&] { return window().get_focus() && window().get_focus()->is_ancestor(*shell); }))
      << "the shell shown again took no keyboard";

  Json groups = Json::array({routes::tugasGroup("Grup 1", Json::array({routes::tugasItem(30001, 7, 7)}))});
  held.front()(fake::json(200, {{"grup", std::move(groups)}}));
  ASSERT_TRUE(test::runUntil([&] { return home.heroCard() != nullptr; }));
  EXPECT_TRUE(test::runUntil([&] { return window().get_focus() == &home.heroCard()->readButton(); }))
      << "focus on " << (window().get_focus() ? ui::accessibleName(*window().get_focus()) : std::string("nothing"));
}

}  // namespace
}  // namespace td
