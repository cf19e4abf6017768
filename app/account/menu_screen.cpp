#include "account/menu_screen.h"

#include "ui/buttons.h"

namespace td {

MenuScreen::MenuScreen(Auth auth, std::function<void()> onLogout)
    : PlaceholderScreen("Saya", false), auth_(std::move(auth)), onLogout_(std::move(onLogout)) {
  logout_ = ui::textButton("Keluar");
  logout_->signal_clicked().connect([this] {
    if (onLogout_) onLogout_();
  });
  body().pack_start(*logout_, Gtk::PACK_SHRINK);
  show_all();
}

}  // namespace td
