/*
 * Drives a navigator's route stack directly and checks what its callers see: the visible page, the
 * depth, and the result each push hands back. A small label page stands for a screen and sets a
 * shared flag when destroyed, so a test can tell a popped page from a disposed one. The fixture
 * puts a home page at index 0, so depths count it. Tests push pages, dialogs, sheets and snack
 * bars on top, pop or replace them, then read the pushed result. Disposal runs on idle, so it is
 * checked only after draining the main loop.
 */
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/offscreenwindow.h>

#include <memory>
#include <optional>
#include <string>

#include "core/scheduler.h"
#include "support/gtk_events.h"
#include "support/loop.h"
#include "ui/navigator.h"
#include "ui/overlays.h"

using namespace td;
using namespace td::ui;

namespace {

// A page that records its disposal. The flag is shared: pages still on the stack are disposed with
// the fixture, after the test body's locals are gone.
using Flag = std::shared_ptr<bool>;
Flag flag() { return std::make_shared<bool>(false); }

struct Page : Gtk::Label {
  Page(std::string name, Flag disposed) : Gtk::Label(name), disposed(std::move(disposed)) {}
  // The flag is optional: pages made without one, such as the fixture's home, hold a null pointer
  // here.
  ~Page() override {
    if (disposed) *disposed = true;
  }
  Flag disposed;
};

template <typename T = std::monostate>
InstantRoute<T> page(std::string name, Flag disposed = nullptr) {
  // Captures by value, since the builder can run after page() has returned and its parameters are
  // gone.
  return InstantRoute<T>([name, disposed](Navigator&) { return std::make_unique<Page>(name, disposed); });
}

std::string shownName(Navigator& nav) {
  auto* p = dynamic_cast<Gtk::Label*>(nav.visiblePage());
  return p ? std::string(p->get_text()) : "";
}

class NavigatorTest : public ::testing::Test {
protected:
  NavigatorTest() { spawn(nav.push(page("home"))); }
  // Declared before the navigator, which is built with its address, so the key also outlives it on
  // destruction.
  NavigatorKey key;
  Navigator nav{&key};
};

}  // namespace

TEST_F(NavigatorTest, PushShowsAtOnceAndPopHandsTheResultBack) {
  auto detailDisposed = flag();
  auto result = nav.push(page<std::string>("detail", detailDisposed));
  // No transition: the new page is the stack's visible child right away.
  EXPECT_EQ(shownName(nav), "detail");
  EXPECT_EQ(nav.depth(), 2u);
  EXPECT_FALSE(result.done());

  EXPECT_TRUE(nav.pop("read"));
  EXPECT_EQ(shownName(nav), "home");
  // Stops the test here if the push is still waiting, before its result is read.
  ASSERT_TRUE(result.done());
  EXPECT_EQ(result.result(), std::optional<std::string>("read"));
  // The popped page's state goes with it (on idle, so it may pop itself from its own handlers).
  EXPECT_FALSE(*detailDisposed);
  td::test::drain();
  EXPECT_TRUE(*detailDisposed);
}

TEST_F(NavigatorTest, PopWithoutResultAndTheFirstRouteStays) {
  auto back = nav.push(page<std::string>("detail"));
  EXPECT_TRUE(nav.pop());  // the back arrow
  EXPECT_EQ(back.result(), std::nullopt);
  EXPECT_FALSE(nav.pop());
  EXPECT_FALSE(nav.canPop());
  EXPECT_EQ(shownName(nav), "home");
  // A result of another type than the route's counts as none.
  auto typed = nav.push(page<bool>("question"));
  // The route waits for a bool, so the string is dropped and the waiter gets nullopt, though the
  // page still closes.
  nav.pop(std::string("yes"));
  EXPECT_EQ(typed.result(), std::nullopt);
}

TEST_F(NavigatorTest, PagesBelowStayAliveUnderThoseAbove) {
  auto listDisposed = flag();
  spawn(nav.push(page("list", listDisposed)));
  Gtk::Widget* list = nav.visiblePage();
  spawn(nav.push(page("detail")));
  td::test::drain();
  EXPECT_FALSE(*listDisposed);
  nav.pop();
  // Comparing pointers shows it is the same widget coming back, not a page built again.
  EXPECT_EQ(nav.visiblePage(), list);
}

TEST_F(NavigatorTest, ReplacementCompletesTheReplacedRoute) {
  auto reading = nav.push(page<std::string>("reading"));
  // The second argument is the result for the route being replaced, not for the new one.
  auto share = nav.pushReplacement(page("share"), std::optional<std::string>("done"));
  ASSERT_TRUE(reading.done());  // the pusher's wait ends when the replacement shows
  EXPECT_EQ(reading.result(), std::optional<std::string>("done"));
  EXPECT_EQ(shownName(nav), "share");
  EXPECT_EQ(nav.depth(), 2u);
  nav.pop();
  EXPECT_EQ(shownName(nav), "home");
  EXPECT_TRUE(share.done());
}

TEST_F(NavigatorTest, PopUntilFirstClosesPagesAndOverlays) {
  auto profile = nav.push(page("profile"));
  auto dialog = showChoiceDialog<bool>(nav, "Keluar?", "", {{{"Batal"}, false}, {{"Keluar", true}, true}});
  showSnackBar(nav, "Tersimpan");
  // Home 0, profile 1, dialog 2, snack bar 3: the indices used below.
  EXPECT_EQ(nav.depth(), 4u);
  EXPECT_EQ(nav.kindAt(2), RouteKind::dialog);
  EXPECT_EQ(nav.kindAt(3), RouteKind::snackBar);

  nav.popUntilFirst();
  EXPECT_EQ(nav.depth(), 1u);
  EXPECT_EQ(shownName(nav), "home");
  EXPECT_EQ(dialog.result(), std::nullopt);
  EXPECT_EQ(profile.result(), std::nullopt);
}

TEST_F(NavigatorTest, DialogAnswersThroughItsActionsAndPopIgnoresSnackBars) {
  auto answer = showChoiceDialog<bool>(nav, "Hapus tugas ini?", "Al-Baqarah 1–5 keluar dari daftarmu.",
                                       {{{"Batal"}, false}, {{"Hapus", true}, true}});
  // Taken before the snack bar is shown, which then becomes the top route.
  auto dialogId = nav.topId();
  showSnackBar(nav, "Gagal menghapus tugas: x");
  EXPECT_TRUE(nav.isShown(dialogId));
  // Press "Hapus": find the second button of the dialog.
  Gtk::Widget* content = nav.widgetAt(1);
  std::vector<Gtk::Button*> buttons;
  // A named std::function, because the lambda has to call itself for each container's children.
  std::function<void(Gtk::Widget*)> walk = [&](Gtk::Widget* w) {
    if (auto* b = dynamic_cast<Gtk::Button*>(w)) buttons.push_back(b);
    if (auto* c = dynamic_cast<Gtk::Container*>(w))
      for (auto* ch : c->get_children()) walk(ch);
  };
  walk(content);
  ASSERT_EQ(buttons.size(), 2u);
  // The tap goes through GTK's events, so the navigator needs a realized window with a size first.
  Gtk::OffscreenWindow win;
  nav.widget().set_size_request(480, 640);
  win.add(nav.widget());
  win.show_all();
  td::test::drain();
  EXPECT_TRUE(td::test::tap(*buttons[1]));
  ASSERT_TRUE(answer.done());
  EXPECT_EQ(answer.result(), std::optional<bool>(true));
  // The dialog went, the snack bar stayed.
  EXPECT_EQ(nav.depth(), 2u);
  EXPECT_EQ(nav.kindAt(1), RouteKind::snackBar);
  // Takes the navigator's widget, which belongs to the fixture, out of the local window before
  // that window is destroyed.
  win.remove();
}

TEST_F(NavigatorTest, PageAboveAnOverlayHidesIt) {
  auto sheet = nav.push(sheetRoute([](Navigator&) { return sheetWidget(Gtk::make_managed<Gtk::Label>("x")); }));
  auto sheetId = nav.topId();
  spawn(nav.push(page("group")));
  // The sheet is still on the stack, only covered: popping the page shows it again.
  EXPECT_FALSE(nav.isShown(sheetId));
  EXPECT_EQ(shownName(nav), "group");
  nav.pop();
  EXPECT_TRUE(nav.isShown(sheetId));
  EXPECT_TRUE(nav.pop());
  EXPECT_EQ(sheet.result(), std::nullopt);
}

TEST_F(NavigatorTest, SnackBarClosesItselfAndANewOneReplacesIt) {
  FakeScheduler clock;
  setScheduler(&clock);
  showSnackBar(nav, "satu");
  auto first = nav.topId();
  clock.advance(std::chrono::seconds(2));
  showSnackBar(nav, "dua", std::chrono::seconds(4));
  EXPECT_EQ(nav.depth(), 2u);
  EXPECT_NE(nav.topId(), first);
  // The second bar appeared at 2 s and lasts 4 s, so it is due at 6 s: at 5.999 s it stands, one
  // millisecond later it is gone.
  clock.advance(std::chrono::milliseconds(3999));
  EXPECT_EQ(nav.depth(), 2u);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(nav.depth(), 1u);
  // The fake clock is local to this test, so the scheduler must stop pointing at it before it
  // goes.
  setScheduler(nullptr);
}

TEST_F(NavigatorTest, KeyAndLookupFindTheNavigator) {
  EXPECT_EQ(key.currentState(), &nav);
  Gtk::Widget* home = nav.visiblePage();
  EXPECT_EQ(Navigator::of(*home), &nav);
  Gtk::Label loose("x");
  EXPECT_EQ(Navigator::of(loose), nullptr);
  {
    NavigatorKey other;
    auto inner = std::make_unique<Navigator>(&other);
    auto pending = inner->push(page<int>("a"));
    spawn(inner->push(page<int>("b")));
    // Destroyed with both pushes unanswered, to check that the key is cleared and the waiter ends
    // with no result.
    inner.reset();
    EXPECT_EQ(other.currentState(), nullptr);
    EXPECT_EQ(pending.result(), std::nullopt);  // waiters are released with the navigator
  }
}
