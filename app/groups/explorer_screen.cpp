#include "groups/explorer_screen.h"

namespace td {

ExplorerScreen::ExplorerScreen(Auth auth) : PlaceholderScreen("Jelajah", false), auth_(std::move(auth)) {}

}  // namespace td
