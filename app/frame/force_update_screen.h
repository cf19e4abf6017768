#pragma once
// The page that replaces the whole application when this build is older than the configured
// minimum. Nothing else is reachable; the back action cannot close it.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <string>

#include "api/app_config.h"
#include "frame/force_update_state.h"
#include "ui/app_context.h"

namespace td {

class ForceUpdateScreen : public Gtk::ScrolledWindow {
public:
  // `open`: the desktop's URL opener (the context's).
  ForceUpdateScreen(AppConfig config, UrlOpener open);
  const ForceUpdateScreenState& state() const { return state_; }
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label& messageLabel() { return *message_; }
  Gtk::Button& updateButton() { return *button_; }

private:
  ForceUpdateScreenState state_;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* message_ = nullptr;
  Gtk::Button* button_ = nullptr;
};

// The home tab's update banner. On this platform it draws nothing (a box of no size); creating one
// reads the dismissal key and fetches the configuration again, refreshing `config->current` and the
// cached copy. Failures of both are ignored.
class UpdateBanner : public Gtk::Box {
public:
  UpdateBanner(std::shared_ptr<Prefs> prefs, std::shared_ptr<RemoteConfig> config);
  // The dismissed build read at creation (0 when absent or unreadable); nothing writes it here.
  std::int64_t dismissedBuild() const { return dismissed_; }

private:
  std::int64_t dismissed_ = 0;
};

}  // namespace td
