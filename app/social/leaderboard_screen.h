#pragma once
// The main shell's "Peringkat" tab. A stand-in for now.
#include <functional>

#include "ui/app_context.h"
#include "ui/placeholder_screen.h"

namespace td {

class LeaderboardScreen : public PlaceholderScreen {
public:
  LeaderboardScreen(const AppContext& context, std::function<void()> onLogout);

private:
  AppContext context_;
  std::function<void()> onLogout_;
};

}  // namespace td
