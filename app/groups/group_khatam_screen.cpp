#include "groups/group_khatam_screen.h"

namespace td {

GroupKhatamScreen::GroupKhatamScreen(Auth auth, api::GroupDetail group, std::vector<api::KhatamCycle> cycles)
    : PlaceholderScreen("Periode khatam", true),
      auth_(std::move(auth)),
      group_(std::move(group)),
      cycles_(std::move(cycles)) {}

}  // namespace td
