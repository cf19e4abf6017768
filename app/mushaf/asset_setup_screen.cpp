#include "mushaf/asset_setup_screen.h"

#include "core/log.h"
#include "core/task.h"
#include "screens/screen_parts.h"

namespace td {

AssetSetupScreen::AssetSetupScreen(Auth auth, std::function<void()> onDone, std::function<void()> onLogout)
    : PlaceholderScreen("Menyiapkan Tadarima", false),
      auth_(std::move(auth)),
      onDone_(std::move(onDone)),
      onLogout_(std::move(onLogout)) {
  done_ = screens::filledButton("Mulai");
  done_->signal_clicked().connect([this] {
    done_->set_sensitive(false);
    auto weak = live_.weak();
    spawn(
        [](AssetSetupScreen* self, LiveToken::Weak weak) -> Task<void> {
          try {
            co_await self->auth_.setAssetsReady();
          } catch (const std::exception& e) {
            logLine("[setup]", std::string("tanda siap gagal disimpan: ") + e.what());
            if (weak) self->done_->set_sensitive(true);
            co_return;
          }
          if (weak && self->onDone_) self->onDone_();
        }(this, weak),
        "[setup]");
  });
  logout_ = screens::textButton("Keluar");
  logout_->signal_clicked().connect([this] {
    if (onLogout_) onLogout_();
  });
  body().pack_start(*done_, Gtk::PACK_SHRINK);
  body().pack_start(*logout_, Gtk::PACK_SHRINK);
  show_all();
}

}  // namespace td
