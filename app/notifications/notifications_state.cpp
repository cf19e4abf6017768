/*
 * Loads the inbox page by page and drops answers that come too late. A first page raises
 * generation_ and replaces the list, while a later one continues from nextBeforeId_; both add
 * their items through append(), which skips ids already in shownIds_. After its wait, each load
 * goes on only if the object lives, the host is shown and the generation is still its own. A first
 * page that arrives also starts the read mark, which in turn starts the refresh of the unread
 * count.
 */
#include "notifications/notifications_state.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>

#include "api/notifications.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/scheduler.h"
#include "notifications/notif_unread.h"
#include "ui/calendar_date.h"

namespace td {

namespace {

// Paging stops here: the inbox keeps what a long scroll brought, not an unbounded list.
constexpr std::size_t kMaxItems = 10000;

// Changes ASCII letters only, whatever the locale, which is enough for comparing a link's scheme.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

}  // namespace

std::string timeAgo(const std::optional<api::DateTime>& time) {
  if (!time) return "";
  // A time 5400 seconds ago is past the minute limit and the hour limit and gives 5400 / 3600, so
  // "1 jam". A future time comes out negative and falls under the first test.
  const std::int64_t seconds = (epochMillis() - time->epochMillis()) / 1000;
  if (seconds < 60) return "baru saja";
  if (seconds < 3600) return std::to_string(seconds / 60) + " mnt";
  if (seconds < 86400) return std::to_string(seconds / 3600) + " jam";
  if (seconds < 7 * 86400) return std::to_string(seconds / 86400) + " hari";
  // Day, month and year are taken in local time, as isToday() does for its comparison.
  const api::DateTime local = time->toLocal();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d/%d/%d", local.day(), local.month(), local.year());
  return buf;
}

bool isToday(const std::optional<api::DateTime>& time) {
  return time && ui::CalendarDate::localDayOf(*time) == ui::CalendarDate::today();
}

ui::Icon iconFor(const std::string& type) {
  if (type == "broadcast") return ui::Icon{"megaphone"};
  if (type == "daily_reminder" || type == "due_soon") return ui::Icon{"alarm-clock"};
  if (type == "task_added" || type == "task_claimed" || type == "task_kicked") return ui::Icon{"clipboard-list"};
  if (type == "koordinator_invited") return ui::Icon{"person-add"};
  if (type == "khatam_milestone") return ui::icons::book;
  if (type == "khatam_closed") return ui::Icon{"award"};
  if (type == "rank_up") return ui::icons::trophy;
  if (type == "wall_post" || type == "wall_comment") return ui::Icon{"chats"};
  if (type == "wall_like") return ui::Icon{"heart"};
  if (type == "dm") return ui::icons::chat;
  return ui::icons::bell;
}

NotifTone toneFor(const std::string& type) {
  static const NotifTone gold{palette::cream, palette::gold};
  static const NotifTone rose{palette::paleRose, palette::rose};
  static const NotifTone green{palette::mint, palette::green};
  if (type == "koordinator_invited" || type == "khatam_closed" || type == "rank_up") return gold;
  if (type == "wall_like") return rose;
  // Types not named above, unknown ones included, get the green pair.
  return green;
}

NotificationsScreenState::NotificationsScreenState(const AppContext& context, ui::ScreenHost& host)
    : context_(context), host_(host) {}

NotificationsScreenState::~NotificationsScreenState() { dispose(); }

Task<void> NotificationsScreenState::loadFirst() {
  const std::uint64_t mine = ++generation_;
  loading_ = true;
  // A further page still waiting will return at its generation check without clearing this flag;
  // left set, it would block loadMore() for the new list.
  loadingMore_ = false;
  moreFailed_ = false;
  error_.reset();
  host_.rebuild();
  auto live = live_.weak();
  std::optional<api::NotifPage> page;
  auto failure = co_await attempt(api::fetchNotifications(context_.auth), page);
  if (!live || !host_.shown() || mine != generation_) co_return;
  loading_ = false;
  if (failure) {
    error_ = shownText(failure);
    host_.rebuild();
    co_return;
  }
  // The old items go only now, so a failed reload leaves them in place beside error_.
  items_.clear();
  // Without this, append() would skip the notifications that the new page shares with the old
  // list.
  shownIds_.clear();
  (void)append(std::move(page->items));
  nextBeforeId_ = page->nextBeforeId;
  exhausted_ = !nextBeforeId_ || items_.size() >= kMaxItems;
  host_.rebuild();
  spawn(markRead(), "[notif]");
}

Task<void> NotificationsScreenState::markRead() {
  auto live = live_.weak();
  auto marked = api::markNotificationsRead(context_.auth);
  co_await marked;
  // The shell's dot and the menu's count follow the mark.
  if (live) spawn(refreshNotifUnread(context_.auth, context_.signals), "[notif]");
}

Task<void> NotificationsScreenState::loadMore(bool byScroll) {
  if (loading_ || loadingMore_ || exhausted_ || !nextBeforeId_) co_return;
  // After a failed page only the user's next scroll tries again, not every layout.
  if (!byScroll && moreFailed_) co_return;
  moreFailed_ = false;
  const std::uint64_t mine = generation_;
  const std::int64_t asked = *nextBeforeId_;
  loadingMore_ = true;
  host_.rebuild();
  auto live = live_.weak();
  std::optional<api::NotifPage> page;
  auto failure = co_await attempt(api::fetchNotifications(context_.auth, asked), page);
  // A page of a list that a first page has replaced since belongs to no list shown.
  if (!live || !host_.shown() || mine != generation_) co_return;
  loadingMore_ = false;
  if (!failure) {
    const bool added = append(std::move(page->items)) > 0;
    nextBeforeId_ = page->nextBeforeId;
    // Each older page continues from an older id: a cursor that stays (or goes back) would ask for
    // the same page again, and again.
    const bool moved = nextBeforeId_ && *nextBeforeId_ < asked;
    // Asked with 120, a page that names 90 lets paging go on; one that names 120, 150 or nothing
    // ends it, as does a page of repeats.
    exhausted_ = !moved || !added || items_.size() >= kMaxItems;
  } else {
    moreFailed_ = true;
  }
  host_.rebuild();
}

std::size_t NotificationsScreenState::append(std::vector<api::AppNotification> page) {
  std::size_t added = 0;
  for (auto& n : page) {
    if (items_.size() >= kMaxItems) break;
    // A notification the list shows already (a page that repeats it) is not shown twice.
    if (!shownIds_.insert(n.id).second) continue;
    items_.push_back(std::move(n));
    ++added;
  }
  return added;
}

// Takes its own copy, so a reload of the list during the wait does not affect it.
Task<void> NotificationsScreenState::open(api::AppNotification notification) {
  if (!notification.url) co_return;
  const std::string url = *notification.url;
  GError* error = nullptr;
  char* scheme = nullptr;
  // Only the scheme is asked for; a link that does not parse ends here.
  if (!g_uri_split(url.c_str(), G_URI_FLAGS_NONE, &scheme, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   &error)) {
    g_clear_error(&error);
    co_return;
  }
  const std::string kind = scheme ? lower(scheme) : "";
  // The scheme was allocated by GLib and is released once kind holds its copy. A link without a
  // scheme leaves kind empty and can still open inside the application, but not in the browser.
  g_free(scheme);
  auto live = live_.weak();
  std::optional<bool> opened;
  auto failure = co_await attempt(context_.openLink(url), opened);
  // The failure is tested before opened is read, since opened may hold nothing after one.
  if (failure || !live || *opened) co_return;
  if (kind == "http" || kind == "https") (void)context_.openUrl(url);
}

}  // namespace td
