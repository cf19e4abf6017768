// Pull to refresh: scrolling on past the top, and F5 only while the page is the one on top.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include "nav_window.h"
#include "ui/overlays.h"
#include "ui/refresh.h"

namespace td {
namespace {

// A page holding a scrolled list of `height` px.
struct ListPage : Gtk::Box {
  explicit ListPage(int height) {
    auto* content = Gtk::make_managed<Gtk::Box>();
    content->set_size_request(200, height);
    scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll->add(*content);
    pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
    show_all();
  }
  Gtk::ScrolledWindow* scroll = nullptr;
};

// GTK's critical warnings while it lives: calls on a widget or an adjustment already gone.
struct GtkCriticals {
  GtkCriticals() {
    id = g_log_set_handler(
        "Gtk", G_LOG_LEVEL_CRITICAL,
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer n) { ++*static_cast<int*>(n); }, &count);
  }
  ~GtkCriticals() { g_log_remove_handler("Gtk", id); }
  int count = 0;
  guint id = 0;
};

class RefreshTest : public test::NavWindowTest {
protected:
  ListPage* pushList(int height) {
    ListPage* page = nullptr;
    spawn(nav_->push(ui::InstantRoute<>([&](ui::Navigator&) {
      auto p = std::make_unique<ListPage>(height);
      page = p.get();
      return p;
    })));
    settle();
    return page;
  }
  int refreshes = 0;
};

TEST_F(RefreshTest, ScrollingOnPastTheTopRefreshes) {
  for (int height : {5000, 100}) {  // a long list and one that fits without a scroll bar
    ListPage* page = pushList(height);
    ASSERT_NE(page, nullptr);
    refreshes = 0;
    ui::addPullToRefresh(*page->scroll, *page, [this] { ++refreshes; });
    auto* scroll = GTK_WIDGET(page->scroll->gobj());
    ASSERT_TRUE(test::scrollAt(scroll, GDK_SCROLL_UP));
    test::drain();
    EXPECT_EQ(refreshes, 1) << height;
    // A touchpad gesture is a stream of small steps: one refresh for it.
    ASSERT_TRUE(test::scrollAt(scroll, GDK_SCROLL_SMOOTH, 0, -1));
    ASSERT_TRUE(test::scrollAt(scroll, GDK_SCROLL_SMOOTH, 0, -1));
    test::drain();
    EXPECT_EQ(refreshes, 2) << height;
    nav_->pop();
    test::drain();
  }
  // Scrolling up from further down only scrolls.
  ListPage* page = pushList(5000);
  refreshes = 0;
  ui::addPullToRefresh(*page->scroll, *page, [this] { ++refreshes; });
  page->scroll->get_vadjustment()->set_value(300);
  ASSERT_TRUE(test::scrollAt(GTK_WIDGET(page->scroll->gobj()), GDK_SCROLL_UP));
  test::drain();
  EXPECT_EQ(refreshes, 0);
  EXPECT_LT(page->scroll->get_vadjustment()->get_value(), 300);
}

// A refresh that rebuilds the page destroys the scrolled window the scroll came to: the window
// has finished with the event by then.
TEST_F(RefreshTest, ARefreshMayDestroyTheScrolledWindow) {
  ListPage* page = pushList(5000);
  ui::addPullToRefresh(*page->scroll, *page, [this, page] {
    ++refreshes;
    gtk_widget_destroy(GTK_WIDGET(page->scroll->gobj()));
  });
  GtkCriticals criticals;
  ASSERT_TRUE(test::scrollAt(GTK_WIDGET(page->scroll->gobj()), GDK_SCROLL_UP));
  test::drain();
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(criticals.count, 0);
}

TEST_F(RefreshTest, F5OnlyForThePageOnTop) {
  ListPage* page = pushList(5000);
  ui::addPullToRefresh(*page->scroll, *page, [this] { ++refreshes; });
  test::pressKey(topW(), GDK_KEY_F5);
  EXPECT_EQ(refreshes, 1);
  test::pressKey(topW(), GDK_KEY_F5, GDK_CONTROL_MASK);
  EXPECT_EQ(refreshes, 1);

  // A dialog over it, then another page over it: F5 is not for it. A snack bar does not count.
  auto dialog = ui::showChoiceDialog<int>(*nav_, "Judul", "", {{{"OK"}, 1}});
  settle();
  test::pressKey(topW(), GDK_KEY_F5);
  EXPECT_EQ(refreshes, 1);
  nav_->pop();
  spawn(nav_->push(ui::InstantRoute<>([](ui::Navigator&) { return std::make_unique<Gtk::Label>("lain"); })));
  settle();
  test::pressKey(topW(), GDK_KEY_F5);
  EXPECT_EQ(refreshes, 1);
  nav_->pop();
  ui::showSnackBar(*nav_, "Tersimpan");
  settle();
  test::pressKey(topW(), GDK_KEY_F5);
  EXPECT_EQ(refreshes, 2);

  // The binding goes with its scrolled window (a page that rebuilds its list).
  gtk_widget_destroy(GTK_WIDGET(page->scroll->gobj()));
  test::drain();
  test::pressKey(GTK_WIDGET(page->gobj()), GDK_KEY_F5);
  EXPECT_EQ(refreshes, 2);
}

}  // namespace
}  // namespace td
