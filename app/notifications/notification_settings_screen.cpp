#include "notifications/notification_settings_screen.h"

namespace td {

NotificationSettingsScreen::NotificationSettingsScreen(Auth auth)
    : PlaceholderScreen("Pengaturan notifikasi", true), auth_(std::move(auth)) {}

}  // namespace td
