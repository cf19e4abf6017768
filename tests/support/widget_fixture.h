#pragma once
// The widget tests' fixture. A program linked with it (td_widget_fixture) runs with a HOME and XDG
// folders of its own and GTK started once, with the theme, the app fonts and no animations (switches
// toggle and popovers open at once); a program that finds no display fails and says so. On top:
// finders over widget trees, taps that scroll their widget into view first, a navigator in a window
// of the launcher's size, and sessions against the fake service.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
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

// Starts GTK as the fixture's programs have it; false without a display. (The fixture does it before
// the first test; for the programs built on the fixture that are no tests.)
bool startGtk();

// ---- Finding what is shown ----

// Every widget under `root` (itself included), in tree order; of type T; the first of type T.
std::vector<Gtk::Widget*> allWidgets(Gtk::Widget* root);
template <typename T>
std::vector<T*> findAll(Gtk::Widget* root) {
  std::vector<T*> out;
  for (auto* w : allWidgets(root))
    if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
  return out;
}
template <typename T>
T* findFirst(Gtk::Widget* root) {
  auto all = findAll<T>(root);
  return all.empty() ? nullptr : all.front();
}
// The texts of the mapped labels under `root`, in tree order; whether one reads `text`.
std::vector<std::string> shownTexts(Gtk::Widget* root);
bool showsText(Gtk::Widget* root, const std::string& text);
// Whether any label under `root` reads `text`, shown or not (for "it is not there at all").
bool hasText(Gtk::Widget* root, const std::string& text);
// The back arrow of a page's title bar, or nullptr.
Gtk::Button* backArrow(Gtk::Widget& page);

// ---- Acting as the user does ----

// A few frames of the loop, so that sizes settle before a press.
void settle();
// Scrolls the scrolled window holding `widget` until it is in view, as a user would before pressing it.
void reveal(Gtk::Widget& widget);
// A press and release on the widget's centre through GTK's event path, once it is laid out and in
// view; fails the test when it went away meanwhile, is not on screen or nothing under the point took it.
void tapWidget(Gtk::Widget& widget);
// The keyboard's Return in `entry` (tapped first to take the focus when it has none).
void submit(Gtk::Entry& entry);
// Text arriving in `entry` as from the keyboard (through its insert-text handlers, filters included).
void type(Gtk::Entry& entry, const std::string& text);

// ---- Pixels ----

// Lays `w` out at (width × height) in an offscreen window and paints it into an ARGB32 surface.
// The caller destroys the surface.
cairo_surface_t* renderWidget(Gtk::Widget& w, int width, int height);
// The colour at (x, y) of an ARGB32 surface as 0xAARRGGBB (un-premultiplied).
unsigned pixelAt(cairo_surface_t* s, int x, int y);
// Distance between two colours' channels (max of |Δ| over A, R, G, B).
int colorDistance(unsigned a, unsigned b);

// ---- A navigator in a window ----

// A navigator in a window of the launcher's size, by default a real one (an offscreen window never
// lays out popovers) with a base page "Basis" under every screen a test pushes.
class ScreenHost {
public:
  struct Options {
    int width = 1280, height = 720;
    bool offscreen = false;
    bool basePage = true;
    // The navigator's key (ui::navigatorKey for the root one).
    ui::NavigatorKey* key = nullptr;
  };
  ScreenHost() : ScreenHost(Options{}) {}
  explicit ScreenHost(Options options) { open(options); }
  ~ScreenHost() { close(); }
  ScreenHost(const ScreenHost&) = delete;
  ScreenHost& operator=(const ScreenHost&) = delete;

  // Closes what is open and opens anew.
  void open(Options options);
  void close();

  ui::Navigator& nav() const { return *nav_; }
  Gtk::Window& window() const { return *window_; }
  // The window gets the keyboard, as the desktop gives it to the window shown (a real toplevel
  // only: an offscreen window cannot answer GTK's questions on gaining it); the widget it focuses.
  void holdFocus();
  Gtk::Widget* focused() const { return window_->get_focus(); }

  // Pushes a W made of `args`, or the W that `make` builds, as the navigator's next route; returns it
  // once shown.
  template <typename W, typename... Args>
  W* push(Args... args) {
    return open<W>([args...]() mutable { return std::make_unique<W>(args...); });
  }
  template <typename W>
  W* open(std::function<std::unique_ptr<W>()> make) {
    W* page = nullptr;
    spawn(nav_->push(ui::InstantRoute<>([&page, make](ui::Navigator&) {
      auto w = make();
      page = w.get();
      return w;
    })),
          "[test]");
    settle();
    return page;
  }
  // The widget of the top route (overlays included), as W; the first W inside it (for screens their
  // route wraps, as sheets are).
  Gtk::Widget* topWidget() const { return nav_->widgetAt(nav_->depth() - 1); }
  template <typename W>
  W* top() const {
    return dynamic_cast<W*>(topWidget());
  }
  template <typename W>
  W* inTop() const {
    return findFirst<W>(topWidget());
  }
  // The widget of the top route that is no snack bar.
  Gtk::Widget* topRoute() const;
  // The text of the snack bar shown, or "".
  std::string snackText() const;

  // Lets the loop run: idle work and the fake's answers that are ready.
  void settle() { test::settle(); }
  // Waits for the fake's answers and what they start.
  void settleUntil(const std::function<bool()>& done);
  // Taps `w` (see tapWidget).
  void tap(Gtk::Widget* w);
  // The first button under `root` (the top route that is no snack bar by default) labelled `label`,
  // or nullptr; pressing it (fails the test when there is none).
  Gtk::Widget* button(const std::string& label, Gtk::Widget* root = nullptr) const;
  void press(const std::string& label, Gtk::Widget* root = nullptr);

protected:
  struct Later {};
  explicit ScreenHost(Later) {}

private:
  std::unique_ptr<Gtk::Window> window_;
  std::unique_ptr<ui::Navigator> nav_;
};

// ---- Sessions against the fake service ----

// A private preference store and a fresh fake service as the base URL; the session signed out, in a
// context of the test's own (settings at their defaults, no remote configuration, notifiers at 0).
class FakeServiceTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  fake::FakeService fake;
  std::string dir;
  std::optional<Auth> auth;
  std::optional<AppContext> context;
};

// Signed in as user 7 "Ani" (token "tok-7"), the fake answering every endpoint with sample data.
class SignedInTest : public FakeServiceTest {
protected:
  void SetUp() override;
};

// A Session fixture with a ScreenHost opened after it is set up and closed before it is torn down.
template <typename Session = SignedInTest>
class ScreensOn : public Session, public ScreenHost {
protected:
  ScreensOn() : ScreenHost(Later{}) {}
  void SetUp() override {
    Session::SetUp();
    if (!this->HasFatalFailure()) open(hostOptions);
  }
  void TearDown() override {
    close();
    Session::TearDown();
  }

  ScreenHost::Options hostOptions;
};

}  // namespace td::test
