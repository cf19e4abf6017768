#include "social/messages_screen.h"

namespace td {

MessagesScreen::MessagesScreen(Auth auth) : PlaceholderScreen("Pesan", true), auth_(std::move(auth)) {}

}  // namespace td
