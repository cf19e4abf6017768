#include "groups/explorer_screen.h"

namespace td {

ExplorerScreen::ExplorerScreen(const AppContext& context) : PlaceholderScreen("Jelajah", false), context_(context) {}

}  // namespace td
