#include "social/messages_screen.h"

namespace td {

MessagesScreen::MessagesScreen(const AppContext& context) : PlaceholderScreen("Pesan", true), context_(context) {}

}  // namespace td
