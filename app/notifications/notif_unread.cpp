/*
 * Keeps the unread count in AppSignals current, using a counter of resets to tell a late answer
 * from a wanted one.
 */
#include "notifications/notif_unread.h"

#include "api/notifications.h"

namespace td {

Task<void> refreshNotifUnread(Auth auth, std::shared_ptr<AppSignals> signals) {
  // Read before the await, so a reset during it makes the two differ.
  const auto resets = signals->notifUnreadResets;
  std::int64_t count = 0;
  try {
    auto t = api::fetchNotifUnreadCount(std::move(auth));
    count = co_await t;
  } catch (...) {
    count = 0;
  }
  if (resets == signals->notifUnreadResets) signals->notifUnread.set(count);
}

void resetNotifUnread(AppSignals& signals) {
  ++signals.notifUnreadResets;
  signals.notifUnread.set(0);
}

}  // namespace td
