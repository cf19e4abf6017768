#pragma once
// The profile gate: the root's whole screen while the account lacks what the service asks for.
// A stand-in for now: its title and "Keluar".
#include <gtkmm/button.h>

#include <functional>

#include "api/models/profile.h"
#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class ProfileGateScreen : public PlaceholderScreen {
public:
  ProfileGateScreen(Auth auth, api::Profile profile, api::AuthMethods methods, std::function<void()> onDone,
                    std::function<void()> onLogout);
  // True when the profile needs a name or a phone, or an e-mail while WhatsApp sign-in is off.
  static bool isNeeded(const api::Profile& profile, const api::AuthMethods& methods);
  Gtk::Button& logoutButton() { return *logout_; }

private:
  Auth auth_;
  api::Profile profile_;
  api::AuthMethods methods_;
  std::function<void()> onDone_, onLogout_;
  Gtk::Button* logout_ = nullptr;
};

}  // namespace td
