#pragma once
// The main shell's "Saya" tab. A stand-in for now: its title and "Keluar".
#include <gtkmm/button.h>

#include <functional>

#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class MenuScreen : public PlaceholderScreen {
public:
  MenuScreen(Auth auth, std::function<void()> onLogout);
  Gtk::Button& logoutButton() { return *logout_; }

private:
  Auth auth_;
  std::function<void()> onLogout_;
  Gtk::Button* logout_ = nullptr;
};

}  // namespace td
