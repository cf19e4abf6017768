#include "account/profile_gate_screen.h"

#include "ui/buttons.h"

namespace td {

ProfileGateScreen::ProfileGateScreen(Auth auth, api::Profile profile, api::AuthMethods methods,
                                     std::function<void()> onDone, std::function<void()> onLogout)
    : PlaceholderScreen(profile.needsProfile ? "Kenalkan dirimu" : "Satu langkah lagi", false),
      auth_(std::move(auth)),
      profile_(std::move(profile)),
      methods_(methods),
      onDone_(std::move(onDone)),
      onLogout_(std::move(onLogout)) {
  logout_ = ui::textButton("Keluar");
  logout_->signal_clicked().connect([this] {
    if (onLogout_) onLogout_();
  });
  body().pack_start(*logout_, Gtk::PACK_SHRINK);
  show_all();
}

bool ProfileGateScreen::isNeeded(const api::Profile& profile, const api::AuthMethods& methods) {
  if (profile.needsProfile || profile.needsPhone) return true;
  return profile.needsEmail && !methods.wa;
}

}  // namespace td
