#include "notifications/notif_unread.h"

#include "api/notifications.h"

namespace td {
namespace {
// Bumped by every reset: a refresh started before it must not write its count afterwards.
std::uint64_t gResets = 0;
}  // namespace

Task<void> refreshNotifUnread(Auth auth) {
  const auto resets = gResets;
  std::int64_t count = 0;
  try {
    auto t = api::fetchNotifUnreadCount(std::move(auth));
    count = co_await t;
  } catch (...) {
    count = 0;
  }
  if (resets == gResets) notifUnread.set(count);
}

void resetNotifUnread() {
  ++gResets;
  notifUnread.set(0);
}

}  // namespace td
