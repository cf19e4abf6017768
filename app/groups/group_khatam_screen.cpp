#include "groups/group_khatam_screen.h"

namespace td {

GroupKhatamScreen::GroupKhatamScreen(const AppContext& context, api::GroupDetail group,
                                     std::vector<api::KhatamCycle> cycles)
    : PlaceholderScreen("Periode khatam", true),
      context_(context),
      group_(std::move(group)),
      cycles_(std::move(cycles)) {}

}  // namespace td
