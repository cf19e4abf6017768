#pragma once
// The main shell's "Peringkat" tab. A stand-in for now.
#include <functional>

#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class LeaderboardScreen : public PlaceholderScreen {
public:
  LeaderboardScreen(Auth auth, std::function<void()> onLogout);

private:
  Auth auth_;
  std::function<void()> onLogout_;
};

}  // namespace td
