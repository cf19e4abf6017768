#include "social/leaderboard_screen.h"

namespace td {

LeaderboardScreen::LeaderboardScreen(const AppContext& context, std::function<void()> onLogout)
    : PlaceholderScreen("Peringkat", false), context_(context), onLogout_(std::move(onLogout)) {}

}  // namespace td
