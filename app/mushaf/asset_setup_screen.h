#pragma once
// Stand-in until the first-run setup lands.
#include <cstdint>
#include <functional>
#include <optional>

#include "auth/auth.h"
#include "core/liveness.h"
#include "screens/placeholders.h"

namespace td {

// The first-run asset setup. Until the real one lands, its one button marks the first run done and
// calls onDone.
class AssetSetupScreen : public PlaceholderScreen {
public:
  AssetSetupScreen(Auth auth, std::function<void()> onDone, std::function<void()> onLogout);
  Gtk::Button& doneButton() { return *done_; }
  Gtk::Button& logoutButton() { return *logout_; }

private:
  Auth auth_;
  std::function<void()> onDone_, onLogout_;
  Gtk::Button* done_ = nullptr;
  Gtk::Button* logout_ = nullptr;
  LiveToken live_;
};

}  // namespace td
