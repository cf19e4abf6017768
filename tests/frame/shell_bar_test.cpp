// The floating bar over the tabs, as the window draws it.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/home_tab.h"
#include "frame/main_shell.h"
#include "groups/explorer_screen.h"
#include "shell_env.h"
#include "social/leaderboard_screen.h"
#include "support/focus_ring.h"
#include "support/gtk_events.h"
#include "support/loop.h"
#include "ui/keys.h"
#include "ui/nav_bar.h"

namespace td {
namespace {

using fake::Json;
namespace routes = test::routes;

// Grey levels (0-255) of a picture, row by row.
struct Grey {
  int width = 0, height = 0;
  std::vector<double> level;
  double at(int x, int y) const { return level[static_cast<std::size_t>(y * width + x)]; }
};

Grey greyOf(const guint8* data, int width, int height, int stride, int channels, bool bgra) {
  Grey g{width, height, {}};
  g.level.reserve(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const guint8* p = data + y * stride + x * channels;
      const double r = bgra ? p[2] : p[0], gr = p[1], b = bgra ? p[0] : p[2];
      g.level.push_back(0.2126 * r + 0.7152 * gr + 0.0722 * b);
    }
  return g;
}

// The largest step between two neighbouring pixels of the box (x, y, w, h): a sharp letter makes
// steps of nearly its whole contrast, a blurred one none.
double sharpestStep(const Grey& g, int x, int y, int w, int h) {
  double step = 0;
  for (int j = y; j < y + h - 1; ++j)
    for (int i = x; i < x + w - 1; ++i) {
      step = std::max(step, std::abs(g.at(i + 1, j) - g.at(i, j)));
      step = std::max(step, std::abs(g.at(i, j + 1) - g.at(i, j)));
    }
  return step;
}

// The window as it draws a frame.
Grey drawnWindow(Gtk::Window& window) {
  const int width = window.get_allocated_width(), height = window.get_allocated_height();
  cairo_surface_t* s = test::drawnWindow(window, Gdk::Rectangle(0, 0, width, height));
  Grey g = greyOf(cairo_image_surface_get_data(s), width, height, cairo_image_surface_get_stride(s), 4, true);
  cairo_surface_destroy(s);
  return g;
}

// What lies behind the bar: the tabs painted alone over the page colour, in the window's coordinates.
Grey behindTheBar(Gtk::Widget& tabs, Gtk::Window& window) {
  const int width = window.get_allocated_width(), height = window.get_allocated_height();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(s);
  palette::page.setSource(cr);
  cairo_paint(cr);
  int x = 0, y = 0;
  tabs.translate_coordinates(window, 0, 0, x, y);
  cairo_translate(cr, x, y);
  gtk_widget_draw(GTK_WIDGET(tabs.gobj()), cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  Grey g = greyOf(cairo_image_surface_get_data(s), width, height, cairo_image_surface_get_stride(s), 4, true);
  cairo_surface_destroy(s);
  return g;
}

class ShellBar : public test::ScreensOn<test::SessionTest> {
protected:
  ShellBar() { hostOptions.basePage = false; }
  void SetUp() override {
    ScreensOn::SetUp();
    if (HasFatalFailure()) return;
    // Every tab with rows enough to run on under the bar, their titles long enough to pass behind
    // the gaps between the bar's labels.
    const std::string longName = "Tadarus Pagi Bersama Keluarga Besar Masjid Al-Ikhlas";
    Json tasks = Json::array();
    for (int i = 0; i < 12; ++i) tasks.push_back(routes::tugasItem(100 + i, 10 + i, 11 + i));
    routes::on(fake, routes::kAssignments,
               fake::json(200, {{"grup", Json::array({routes::tugasGroup(longName, std::move(tasks))})}}));
    Json groups = Json::array();
    for (int i = 0; i < 30; ++i) groups.push_back(routes::groupSummary(200 + i, longName + " " + std::to_string(i)));
    routes::on(fake, routes::kGroupSearch, fake::json(200, {{"groups", std::move(groups)}}));
    Json board = Json::array();
    for (int i = 0; i < 60; ++i)
      board.push_back(routes::leaderRow(1000 + i, "Pembaca " + longName + " " + std::to_string(i), 5000 - i));
    routes::on(fake, routes::kLeaderboard, fake::json(200, {{"peringkat", std::move(board)}}));
  }
};

// Between the bar's labels the rows running under it cannot be read: what lies behind is blurred
// before the paper covers it. On every tab, over the rows it shows.
TEST_F(ShellBar, TheRowsUnderTheBarAreBlurredOnEveryTab) {
  AppContext a = *context;
  auto* shell = push<MainShell>(a, std::function<void()>([] {}));
  ASSERT_NE(shell, nullptr);
  holdFocus();
  auto& bar = shell->nav();
  for (int tab = 0; tab < 4; ++tab) {
    SCOPED_TRACE("tab " + std::to_string(tab));
    context->signals->requestMainShellTab(tab);
    ASSERT_TRUE(test::runUntil([&] { return bar.tab() == tab; }));
    test::runFor(std::chrono::milliseconds(300));  // its answer, its rows laid out
    auto* scroller = test::findFirst<Gtk::ScrolledWindow>(shell->visibleTab());
    ASSERT_NE(scroller, nullptr);
    auto adj = scroller->get_vadjustment();

    // The gaps between the labels: around the borders of the items, beside the selection pill.
    int bx = 0, by = 0;
    bar.translate_coordinates(window(), 0, 0, bx, by);
    const ui::GlassNavGeometry g(bar.get_allocated_width());
    struct Box {
      int x, y, w, h;
    };
    std::vector<Box> gaps;
    const int top = by + static_cast<int>(g.inner.y) + 2, height = static_cast<int>(g.inner.h) - 4;
    for (int b = 1; b < 4; ++b) {
      const int border = bx + static_cast<int>(g.items[static_cast<std::size_t>(b)].x);
      const int from = b == tab + 1 ? border + 3 : border - 24, to = b == tab ? border - 3 : border + 24;
      gaps.push_back({from, top, to - from, height});
    }

    // Scrolled until the rows' text lies behind a gap.
    int covered = 0;
    for (int step = 0; step < 12 && covered == 0; ++step) {
      adj->set_value(std::min(adj->get_upper() - adj->get_page_size(), adj->get_lower() + 23.0 * step));
      test::waitOneFrame(GTK_WIDGET(window().gobj()));
      test::settle();
      const Grey behind = behindTheBar(*shell->visibleTab()->get_parent(), window());
      const Grey drawn = drawnWindow(window());
      for (const auto& box : gaps) {
        if (sharpestStep(behind, box.x, box.y, box.w, box.h) < 100) continue;  // no text behind this gap
        ++covered;
        EXPECT_LT(sharpestStep(drawn, box.x, box.y, box.w, box.h), 3)
            << "text behind the bar at x " << box.x << " reads through it";
      }
    }
    EXPECT_GT(covered, 0) << "no row ran under the bar";
  }
}

// On the leaderboard's tab the keyboard's cursor row is always above the bar that floats over the
// list's end: Page Down, Down and End move the view so, never leave the row behind the bar.
TEST_F(ShellBar, TheLeaderboardsCursorRowStaysAboveTheBar) {
  AppContext a = *context;
  auto* shell = push<MainShell>(a, std::function<void()>([] {}));
  ASSERT_NE(shell, nullptr);
  holdFocus();
  context->signals->requestMainShellTab(2);
  auto* board = test::findFirst<LeaderboardScreen>(shell);
  ASSERT_NE(board, nullptr);
  ASSERT_TRUE(test::runUntil([&] { return !board->spinnerShown() && board->list().count() == 60; }));
  settle();
  auto& list = board->list();
  auto& bar = shell->nav();
  int bx = 0, barTop = 0;
  bar.translate_coordinates(window(), 0, static_cast<int>(ui::GlassNavGeometry(bar.get_allocated_width()).bar.y), bx,
                            barTop);
  list.grab_focus();
  const guint keys[] = {GDK_KEY_Page_Down, GDK_KEY_Page_Down, GDK_KEY_Page_Up,   GDK_KEY_Page_Down, GDK_KEY_Down,
                        GDK_KEY_Down,      GDK_KEY_Down,      GDK_KEY_Page_Down, GDK_KEY_End};
  for (guint key : keys) {
    test::pressKey(window(), key);
    test::waitOneFrame(GTK_WIDGET(window().gobj()));
    int x = 0, rowBottom = 0;
    const auto row = list.rowArea(list.cursor());
    ASSERT_TRUE(list.translate_coordinates(window(), 0, row.get_y() + row.get_height(), x, rowBottom));
    EXPECT_LE(rowBottom, barTop) << "row " << list.cursor() << " after " << gdk_keyval_name(key);
  }
  EXPECT_EQ(list.cursor(), 59u);
}

// On every tab the control the keyboard is on stays above the bar: going down the tab by Tab from
// its item of the bar, and coming up into it by Shift+Tab from there (the home tab's rows, the
// explorer's list and grid, the menu's "Keluar" and "Hapus akun & semua data").
TEST_F(ShellBar, TheKeyboardsControlStaysAboveTheBarOnEveryTab) {
  AppContext a = *context;
  auto* shell = push<MainShell>(a, std::function<void()>([] {}));
  ASSERT_NE(shell, nullptr);
  holdFocus();
  auto* tabs = test::findFirst<ui::GlassNavTabs>(shell);
  ASSERT_NE(tabs, nullptr);
  auto& bar = shell->nav();
  int bx = 0, barTop = 0;
  bar.translate_coordinates(window(), 0, static_cast<int>(ui::GlassNavGeometry(bar.get_allocated_width()).bar.y), bx,
                            barTop);
  struct Walk {
    int tab;
    bool grid;
    std::vector<std::string> mustReach;
  };
  for (const Walk& w : {Walk{0, false, {}}, Walk{1, false, {}}, Walk{1, true, {}},
                        Walk{3, false, {"Keluar", "Hapus akun & semua data"}}}) {
    SCOPED_TRACE("tab " + std::to_string(w.tab) + (w.grid ? " grid" : ""));
    context->signals->requestMainShellTab(w.tab);
    ASSERT_TRUE(test::runUntil([&] { return bar.tab() == w.tab; }));
    test::runFor(std::chrono::milliseconds(300));  // its answer, its rows laid out
    settle();
    if (w.grid) {
      auto* explorer = test::findFirst<ExplorerScreen>(shell->visibleTab());
      ASSERT_NE(explorer, nullptr);
      tap(&explorer->viewButton());
      ASSERT_TRUE(test::runUntil([&] { return !explorer->entries().empty(); }));
      settle();
    }
    for (GdkModifierType way : {GdkModifierType(0), GDK_SHIFT_MASK}) {
      SCOPED_TRACE(way ? "Shift+Tab" : "Tab");
      tabs->tabButton(w.tab).grab_focus();
      std::vector<std::string> reached;
      int stops = 0;
      for (int i = 0; i < 60; ++i) {
        test::pressKey(window(), GDK_KEY_Tab, way);
        settle();
        Gtk::Widget* f = window().get_focus();
        ASSERT_NE(f, nullptr);
        const bool inTab = f->is_ancestor(*shell->visibleTab());
        if (!inTab && stops > 0) break;  // through the tab and out of it
        if (!inTab) continue;
        ++stops;
        const std::string name = ui::accessibleName(*f);
        for (const auto& text : test::labelTexts(f->gobj())) reached.push_back(text);
        reached.push_back(name);
        int x = 0, bottom = 0;
        ASSERT_TRUE(f->translate_coordinates(window(), 0, f->get_allocated_height(), x, bottom));
        EXPECT_LE(bottom, barTop) << "stop " << stops << " (" << G_OBJECT_TYPE_NAME(f->gobj()) << " " << name
                                  << ") is under the bar";
      }
      EXPECT_GT(stops, 5);
      for (const auto& text : w.mustReach)
        EXPECT_NE(std::find(reached.begin(), reached.end(), text), reached.end()) << text << " never reached";
    }
  }
}

}  // namespace
}  // namespace td
