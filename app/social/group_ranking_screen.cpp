#include "social/group_ranking_screen.h"

namespace td {

GroupRankingScreen::GroupRankingScreen(Auth auth, std::int64_t groupId, std::string name)
    : PlaceholderScreen("Peringkat grup", true), auth_(std::move(auth)), groupId_(groupId), name_(std::move(name)) {}

}  // namespace td
