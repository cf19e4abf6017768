#include "notifications/notifications_screen.h"

namespace td {

NotificationsScreen::NotificationsScreen(Auth auth)
    : PlaceholderScreen("Pemberitahuan", true), auth_(std::move(auth)) {}

}  // namespace td
