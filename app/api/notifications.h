#pragma once
// The notification inbox (pages of 30, read marks, unread count) and the per-type channel
// preferences.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/notifications.h"
#include "auth/auth.h"
#include "core/task.h"

namespace td::api {

// 401: the plain failure "Sesi berakhir (401)" (not Unauthorized); other statuses: apiErr.
Task<NotifPage> fetchNotifications(Auth auth, std::optional<std::int64_t> beforeId = std::nullopt);
// Never fails and reports nothing.
Task<void> markNotificationsRead(Auth auth);
// 0 on any failure.
Task<std::int64_t> fetchNotifUnreadCount(Auth auth);

// 401: Unauthorized; other statuses: "GET /me/notification-prefs → <status>".
Task<std::vector<NotifPref>> fetchNotificationPrefs(Auth auth);
// Sent once (sendOnce: no retries; fails after 60 s without progress). 401: Unauthorized; other
// statuses: "PUT /me/notification-prefs → <status>".
Task<void> setNotificationPref(Auth auth, std::string type, std::string channel, bool enabled);

}  // namespace td::api
