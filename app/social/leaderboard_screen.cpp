#include "social/leaderboard_screen.h"

namespace td {

LeaderboardScreen::LeaderboardScreen(Auth auth, std::function<void()> onLogout)
    : PlaceholderScreen("Peringkat", false), auth_(std::move(auth)), onLogout_(std::move(onLogout)) {}

}  // namespace td
