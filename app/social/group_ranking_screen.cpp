#include "social/group_ranking_screen.h"

namespace td {

GroupRankingScreen::GroupRankingScreen(const AppContext& context, std::int64_t groupId, std::string name)
    : PlaceholderScreen("Peringkat grup", true), context_(context), groupId_(groupId), name_(std::move(name)) {}

}  // namespace td
