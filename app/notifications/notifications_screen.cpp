#include "notifications/notifications_screen.h"

namespace td {

NotificationsScreen::NotificationsScreen(const AppContext& context)
    : PlaceholderScreen("Pemberitahuan", true), context_(context) {}

}  // namespace td
