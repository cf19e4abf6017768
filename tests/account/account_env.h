#pragma once
// The account tests' set-up: private HOME and XDG folders for the whole program, GTK where a display
// is available, and a signed-out session in a private preference store with the fake service as the
// base URL, in a context of the test's own.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/offscreenwindow.h>

#include <memory>
#include <string>

#include "auth/auth.h"
#include "fake_service/fake_service.h"
#include "fake_service/routes/routes.h"
#include "support/loop.h"
#include "ui/app_context.h"
#include "ui/navigator.h"

namespace td::test {

namespace routes = td::fake::routes;

// Initialises GTK and the theme once; false without a display.
bool gtkReady();

// Scrolls the page holding `widget` until it is in view, as a user would before pressing it.
void reveal(Gtk::Widget& widget);
// A click on the button's centre through GTK's event path (what lies over it gets the click).
void tapButton(Gtk::Button& button);
// The keyboard's Return in `entry` (clicked first to take the focus when it has none).
void submit(Gtk::Entry& entry);
// The back arrow of a page's title bar, or nullptr.
Gtk::Button* backArrow(Gtk::Widget& page);
// Text arriving in `entry` as from the keyboard (through its insert-text handlers, filters included).
void type(Gtk::Entry& entry, const std::string& text);

// A 1280 × 720 offscreen window holding a navigator, the way the application's window holds the root.
class PageHost {
public:
  PageHost();
  ~PageHost();
  ui::Navigator& nav() { return nav_; }
  // Pushes the page `make` builds as the navigator's next route; returns it.
  template <typename W>
  W* push(std::function<std::unique_ptr<W>()> make) {
    W* page = nullptr;
    spawn(nav_.push(ui::InstantRoute<>([&page, make](ui::Navigator&) {
      auto w = make();
      page = w.get();
      return w;
    })),
          "[test]");
    drain();
    return page;
  }

private:
  Gtk::OffscreenWindow window_;
  ui::Navigator nav_;
};

class AccountTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The paths of the requests the fake saw, in order, for those under "/auth" and "/me".
  std::vector<std::string> accountCalls() const;

  fake::FakeService fake;
  std::string dir;
  std::unique_ptr<Auth> auth;
  std::optional<AppContext> context;
};

}  // namespace td::test
