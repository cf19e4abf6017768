#pragma once
// The count of unread notifications, AppSignals::notifUnread of the context: the main shell's dot on
// "Saya" and the menu's count.
#include <memory>

#include "auth/auth.h"
#include "core/task.h"
#include "ui/app_context.h"

namespace td {

// notifUnread := fetchNotifUnreadCount(auth), which is 0 when the count cannot be read. Never fails.
// A count that arrives after resetNotifUnread is dropped, so the next account never sees it.
Task<void> refreshNotifUnread(Auth auth, std::shared_ptr<AppSignals> signals);

// Back to 0, dropping every refresh still under way (the logout).
void resetNotifUnread(AppSignals& signals);

}  // namespace td
