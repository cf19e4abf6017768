#pragma once
// The social screens' tests: temporary HOME and XDG folders for the whole program, GTK with the theme
// and the app fonts where a display is available, and a signed-in session (user 7) against a fresh
// fake service with a navigator in a 1280 × 720 window to push screens on.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auth/auth.h"
#include "fake_service/fake_service.h"
#include "fake_service/routes/routes.h"
#include "ui/app_context.h"
#include "ui/instant_route.h"
#include "ui/navigator.h"

namespace td::test {

namespace routes = td::fake::routes;
using fake::Json;

// False without a display.
bool gtkReady();

// Every widget of type T under `root` (itself included), in tree order.
template <typename T>
std::vector<T*> findAll(Gtk::Widget* root);
template <typename T>
T* findFirst(Gtk::Widget* root) {
  auto all = findAll<T>(root);
  return all.empty() ? nullptr : all.front();
}
std::vector<Gtk::Widget*> allWidgets(Gtk::Widget* root);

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
  // The widget of the top route (overlays included).
  Gtk::Widget* topWidget() const { return nav->widgetAt(nav->depth() - 1); }
  template <typename W>
  W* top() const {
    return dynamic_cast<W*>(topWidget());
  }
  // The widget of the top route that is no snack bar.
  Gtk::Widget* topRoute() const;
  // The text of the snack bar shown, or "".
  std::string snackText() const;
  // Lets the loop run: idle work and the fake's answers that are ready.
  void settle();
  // Taps `w` through GTK's event path; fails the test when nothing under the point took it.
  void tap(Gtk::Widget* w);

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
