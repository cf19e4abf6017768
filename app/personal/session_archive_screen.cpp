#include "personal/session_archive_screen.h"

namespace td {

SessionArchiveScreen::SessionArchiveScreen(Auth auth) : PlaceholderScreen("Arsip sesi", true), auth_(std::move(auth)) {}

}  // namespace td
