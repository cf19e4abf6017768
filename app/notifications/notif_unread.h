#pragma once
// The process-wide count of unread notifications: the main shell's dot on "Saya" and the menu's count.
#include <cstdint>

#include "auth/auth.h"
#include "core/observable.h"
#include "core/task.h"

namespace td {

// 0 at start; written only by refreshNotifUnread (and set back to 0 by resetNotifUnread at logout).
inline Observable<std::int64_t> notifUnread{0};

// notifUnread := fetchNotifUnreadCount(auth), which is 0 when the count cannot be read. Never fails.
// A count that arrives after resetNotifUnread is dropped, so the next account never sees it.
Task<void> refreshNotifUnread(Auth auth);

// Back to 0, dropping every refresh still under way (the logout).
void resetNotifUnread();

}  // namespace td
