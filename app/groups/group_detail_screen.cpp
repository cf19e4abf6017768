#include "groups/group_detail_screen.h"

namespace td {

GroupDetailScreen::GroupDetailScreen(Auth auth, std::int64_t groupId)
    : PlaceholderScreen("Grup", true), auth_(std::move(auth)), groupId_(groupId) {}

}  // namespace td
