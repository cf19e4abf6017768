#pragma once
// The fixture of the account screens after sign-in: a signed-in user 7 "Ani", the fake service
// answering every endpoint with sample data, and a navigator in a 1280 × 720 window with a base page
// under the screens a test pushes.
#include <gdkmm/pixbuf.h>
#include <gtkmm/button.h>

#include <memory>
#include <string>

#include "account_env.h"
#include "support/gtk_events.h"

namespace td::test {

// A plain picture, and its PNG encoding (for photos the fake serves).
Glib::RefPtr<Gdk::Pixbuf> pngPicture(int width = 64, int height = 64);
std::string pngBytes();

class ScreenTest : public AccountTest {
protected:
  void SetUp() override;
  void TearDown() override;

  ui::Navigator& nav() { return host_->nav(); }
  // Pushes the screen `make` builds over the base page; returns it once shown.
  template <typename W>
  W* open(std::function<std::unique_ptr<W>()> make) {
    W* page = host_->push<W>(std::move(make));
    settle();
    return page;
  }
  // The top route that is not a snack bar, and the snack bar's text ("" without one).
  Gtk::Widget* top() const;
  std::string snackText() const;
  // The first button under `root` (the top route by default) reading `label`; fails the test
  // when there is none.
  Gtk::Button& button(const std::string& label, Gtk::Widget* root = nullptr);
  // Presses the button reading `label` through GTK's event path.
  void press(const std::string& label, Gtk::Widget* root = nullptr);
  // Whether a label under `root` reads `text`.
  static bool shows(Gtk::Widget* root, const std::string& text);
  // A few frames, so that sizes settle before a press.
  void settle();

  std::vector<std::string> logouts;
  std::function<void()> onLogout = [this] { logouts.push_back("logout"); };

private:
  std::unique_ptr<PageHost> host_;
};

}  // namespace td::test
