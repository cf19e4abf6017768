#pragma once
// The notification inbox's logic, without widgets: the first page of 30 and the pages after it, the
// read mark that follows every first page (and the unread count that follows the mark), and what a
// notification's link opens. The view (notifications_screen.h) draws it and asks for further pages
// when its list nears the end.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "api/models/notifications.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/icons.h"
#include "ui/screen_host.h"
#include "ui/theme.h"

namespace td {

// The age of a notification: "" without a time; under a minute (or in the future) "baru saja", then
// "<n> mnt", "<n> jam", "<n> hari" (each truncated), from seven days on "d/m/yyyy".
std::string timeAgo(const std::optional<api::DateTime>& time);
// Whether the time falls on today's local date (false without a time).
bool isToday(const std::optional<api::DateTime>& time);

// The type's icon and its colours (tile behind, icon).
ui::Icon iconFor(const std::string& type);
struct NotifTone {
  Color tile, icon;
  bool operator==(const NotifTone&) const = default;
};
NotifTone toneFor(const std::string& type);

class NotificationsScreenState {
public:
  NotificationsScreenState(const AppContext& context, ui::ScreenHost& host);
  ~NotificationsScreenState();
  NotificationsScreenState(const NotificationsScreenState&) = delete;
  NotificationsScreenState& operator=(const NotificationsScreenState&) = delete;

  void start() { spawn(loadFirst(), "[notif]"); }
  void dispose() { live_.kill(); }

  // The newest 30, replacing the list (also the pull to refresh and "Coba lagi"); a further page
  // still under way is dropped when it arrives, and paging goes on from the new first page.
  Task<void> loadFirst();
  // The next 30 older ones, one request at a time; nothing once the service has no more, when a
  // page adds nothing new, or when its id to continue from is not older than the one it was asked
  // with. After a failed page, only a call `byScroll` (the user scrolled near the
  // end, not a layout that left the end in view) tries again.
  Task<void> loadMore(bool byScroll = true);
  // Opens the notification's link: a group or task inside the application, another http(s) page
  // in the browser; anything else does nothing.
  Task<void> open(api::AppNotification notification);

  const std::vector<api::AppNotification>& items() const { return items_; }
  const std::optional<std::int64_t>& nextBeforeId() const { return nextBeforeId_; }
  bool loading() const { return loading_; }
  bool loadingMore() const { return loadingMore_; }
  bool exhausted() const { return exhausted_; }
  // The failure of the last first page, "Exception: " removed.
  const std::optional<std::string>& error() const { return error_; }
  // Counts replacements of the list (a first page): rows built for an older list are stale.
  std::uint64_t generation() const { return generation_; }

private:
  Task<void> markRead();
  // Appends the page's notifications not shown yet, up to the list's bound; how many it added.
  std::size_t append(std::vector<api::AppNotification> page);

  AppContext context_;
  ui::ScreenHost& host_;
  std::vector<api::AppNotification> items_;
  std::unordered_set<std::int64_t> shownIds_;
  std::optional<std::int64_t> nextBeforeId_;
  bool loading_ = true;
  bool loadingMore_ = false;
  bool exhausted_ = false;
  bool moreFailed_ = false;
  std::optional<std::string> error_;
  std::uint64_t generation_ = 0;
  LiveToken live_;
};

}  // namespace td
