#pragma once
// The personal reading tests: temporary HOME and XDG folders for the whole program, GTK with the
// theme and the app fonts where a display is available, a signed-in session (user 7) against a
// fresh fake service, and a navigator in a 1280 × 720 window to push screens on.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auth/auth.h"
#include "fake_service/fake_service.h"
#include "fake_service/routes/routes.h"
#include "support/gtk_events.h"
#include "support/loop.h"
#include "ui/app_context.h"
#include "ui/instant_route.h"
#include "ui/navigator.h"

namespace td::test {

namespace routes = td::fake::routes;
using fake::Json;

// False without a display.
bool gtkReady();

// Sets TZ for the life of the value (and back after).
class ScopedZone {
public:
  explicit ScopedZone(const char* zone);
  ~ScopedZone();

private:
  std::optional<std::string> old_;
};

// A fixed wall clock for the life of the value (epochMillis).
class ScopedNow {
public:
  explicit ScopedNow(const std::string& isoUtc);
  ~ScopedNow();
};

// Every widget of type T under `root` (itself included), in tree order.
template <typename T>
std::vector<T*> findAll(Gtk::Widget* root);
template <typename T>
T* findFirst(Gtk::Widget* root) {
  auto all = findAll<T>(root);
  return all.empty() ? nullptr : all.front();
}
std::vector<Gtk::Widget*> allWidgets(Gtk::Widget* root);
// The texts of the mapped labels under `root`, in tree order.
std::vector<std::string> shownTexts(Gtk::Widget* root);
bool showsText(Gtk::Widget* root, const std::string& text);

// A session against the fake service, without widgets.
class SessionFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  fake::FakeService fake;
  std::string dir;
  std::optional<Auth> auth;
  std::optional<AppContext> context;
};

// With a navigator in a window; skipped without a display.
class ScreenFixture : public SessionFixture {
protected:
  void SetUp() override;
  void TearDown() override;

  template <typename W, typename... Args>
  W* push(Args... args) {
    W* page = nullptr;
    ui::InstantRoute<> route([&page, args...](ui::Navigator&) mutable {
      auto w = std::make_unique<W>(args...);
      page = w.get();
      return w;
    });
    spawn(nav->push(std::move(route)), "[test]");
    settle();
    return page;
  }
  Gtk::Widget* topWidget() const { return nav->widgetAt(nav->depth() - 1); }
  template <typename W>
  W* top() const {
    return dynamic_cast<W*>(topWidget());
  }
  // The first W inside the top route (for screens wrapped by their route, as sheets are).
  template <typename W>
  W* inTop() const {
    return findFirst<W>(topWidget());
  }
  // The text of the snack bar shown, or "".
  std::string snackText() const;
  // Lets the loop run: idle work and the fake's answers that are ready.
  void settle();
  // Waits for the fake's answers and what they start.
  void settleUntil(const std::function<bool()>& done);
  // Taps `w` through GTK's event path; fails the test when nothing under the point took it. A widget
  // below the fold of its scrolled window is scrolled into view first, as the user would.
  void tap(Gtk::Widget* w);
  // Taps the first shown button of the top route labelled `label`.
  void press(const std::string& label);
  Gtk::Widget* button(const std::string& label) const;

  std::unique_ptr<Gtk::Window> window;
  std::unique_ptr<ui::Navigator> nav;
};

template <typename T>
std::vector<T*> findAll(Gtk::Widget* root) {
  std::vector<T*> out;
  for (auto* w : allWidgets(root))
    if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
  return out;
}

}  // namespace td::test
