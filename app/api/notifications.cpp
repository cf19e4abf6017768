/*
 * Reads and updates the signed-in user's notifications and channel preferences. Each function
 * sends a single request and turns the JSON answer into models where the caller needs one. The
 * failure policy splits them: the inbox page and the preference calls throw on any status but 200,
 * while marking as read and counting unread swallow every exception, so they can run without a
 * guard.
 */
#include "api/notifications.h"

#include "api/request.h"

namespace td::api {

using namespace json;

Task<NotifPage> fetchNotifications(Auth auth, std::optional<std::int64_t> beforeId) {
  std::string path = "/me/notifications?limit=30";
  // The cursor is added only when given: 812 yields "/me/notifications?limit=30&before_id=812",
  // and passing a page's nextBeforeId asks for the page after it.
  if (beforeId) path += "&before_id=" + num(*beforeId);
  auto r = co_await authGet(auth, path);
  if (r.status == 401) throw Exception("Sesi berakhir (401)");
  if (r.status != 200) throw apiErr(r);
  Json a = answerObject(r);
  NotifPage page;
  page.items = reqObjects<AppNotification>(a, "items");
  page.nextBeforeId = opt<NumInt>(a, "next_before_id");
  co_return page;
}

Task<void> markNotificationsRead(Auth auth) {
  try {
    (void)co_await authSendJson(auth, "POST", "/me/notifications/read", Json::object());
  } catch (...) {
  }
}

Task<std::int64_t> fetchNotifUnreadCount(Auth auth) {
  try {
    auto r = co_await authGet(auth, "/me/notifications/unread-count");
    // Another status throws nothing here; it falls through to the 0 at the end, the same result as
    // an exception.
    if (r.status == 200) co_return get<NumInt>(answerObject(r), "count", 0);
  } catch (...) {
  }
  co_return 0;
}

Task<std::vector<NotifPref>> fetchNotificationPrefs(Auth auth) {
  auto r = co_await authGet(auth, "/me/notification-prefs");
  if (r.status == 401) throw Unauthorized();
  if (r.status != 200) throw statusFailure("GET", "/me/notification-prefs", r.status);
  co_return reqObjects<NotifPref>(answerObject(r), "types");
}

Task<void> setNotificationPref(Auth auth, std::string type, std::string channel, bool enabled) {
  Json body = Json::object();
  body["notif_type"] = type;
  body["channel"] = channel;
  body["enabled"] = enabled;
  HttpRequest req;
  req.method = "PUT";
  req.url = serviceUrl("/me/notification-prefs");
  req.headers = auth.jsonHeaders();
  req.body = bodyText(body);
  // Once: a toggle is not worth repeating behind the user's back. A stalled save fails instead of
  // leaving its switch pending.
  HttpResponse r = co_await sendOnce(std::move(req));
  if (r.status == 401) throw Unauthorized();
  if (r.status != 200) throw statusFailure("PUT", "/me/notification-prefs", r.status);
}

}  // namespace td::api
