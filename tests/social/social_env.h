#pragma once
// The direct-message tests: temporary HOME and XDG folders, a session signed in as user 7 "Ani"
// against a fresh fake service, and for the widget tests GTK with the theme and a navigator in a
// 1280 × 720 window.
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

bool gtkReady();
std::vector<Gtk::Widget*> allWidgets(Gtk::Widget* root);
template <typename T>
std::vector<T*> findAll(Gtk::Widget* root) {
  std::vector<T*> out;
  for (auto* w : allWidgets(root))
    if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
  return out;
}
// Whether a mapped label under `root` reads `text`.
bool showsText(Gtk::Widget* root, const std::string& text);

class SignedInTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  fake::FakeService fake;
  std::string dir;
  std::optional<Auth> auth;
  std::optional<AppContext> context;
};

class ScreensTest : public SignedInTest {
protected:
  void SetUp() override;
  void TearDown() override;

  template <typename W, typename... Args>
  W* push(Args... args) {
    W* page = nullptr;
    spawn(nav->push(ui::InstantRoute<>([&page, args...](ui::Navigator&) mutable {
            auto w = std::make_unique<W>(args...);
            page = w.get();
            return w;
          })),
          "[test]");
    settle();
    return page;
  }
  Gtk::Widget* topRoute() const;
  std::string snackText() const;
  void settle();
  // A press and release through GTK's event path; fails the test when nothing took it.
  void tapOn(Gtk::Widget& w);
  // A key press and release on the focused widget of the window (the keymap's hardware code).
  void key(guint keyval, GdkModifierType state = GdkModifierType(0));

  std::unique_ptr<Gtk::Window> window;
  std::unique_ptr<ui::Navigator> nav;
};

}  // namespace td::test
