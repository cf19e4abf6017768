#pragma once
// What the frame hands down to the screens: the session, the user's settings, the remote
// configuration, the app-wide notifiers, the last totals received, and the desktop's URL opener
// and share facility. The frame builds one at start (frame/main.cpp); a test builds its own. A
// screen takes it when it reaches beyond the session or opens screens that do, and hands its
// states only what they use. Copies share the settings, the configuration, the notifiers and the
// totals; the URL opener and the share facility are fixed once the frame (or the test) has built it.
//
// Not to be confused with ScreenContext (ui/screen_context.h): that one is a screen's own liveness
// and navigator, handed to the functions it starts.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/app_config.h"
#include "api/models/reading.h"
#include "auth/auth.h"
#include "core/observable.h"
#include "core/task.h"
#include "ui/settings.h"
#include "ui/share_facility.h"

namespace td {

// Opens an address with the desktop's handler; false when there is none or it refuses. Never raises.
using UrlOpener = std::function<bool(const std::string& url)>;
// Opens one of the application's own links (a group's, a task's) inside it; true when the link is
// one of them, whether or not a page opened.
using LinkOpener = std::function<Task<bool>(std::string address)>;

// Notifiers that connect screens which do not know each other.
struct AppSignals {
  // `PushService.dataRevision`: shared group data changed. Only ever increased by one; listeners
  // run at once, in the same step.
  Observable<std::int64_t> dataRevision{0};
  // `mainShellTabRequest`: the tab (0 to 3) the main shell should show. Listeners run only when the
  // value changes, so asking for the tab already requested does nothing.
  Observable<int> mainShellTabRequest{0};
  // `notifUnread`: the unread notifications (the shell's dot on "Saya", the menu's count). Written
  // by refreshNotifUnread and resetNotifUnread (notifications/notif_unread.h) only.
  Observable<std::int64_t> notifUnread{0};
  // Counted up by every reset of notifUnread: a refresh that started before one writes nothing.
  std::uint64_t notifUnreadResets = 0;

  void bumpDataRevision() { dataRevision.set(dataRevision.get() + 1); }
  // Values outside 0..3 are ignored.
  void requestMainShellTab(int tab) {
    if (tab >= 0 && tab <= 3) mainShellTabRequest.set(tab);
  }
};

struct AppContext {
  // Settings at their defaults in the application-support directory (not loaded yet), no
  // configuration, every notifier at 0, no URL opener and a share facility that only logs.
  explicit AppContext(Auth auth);

  Auth auth;
  std::shared_ptr<Settings> settings;
  // `AppConfig.current` and `allowServerFallback`.
  std::shared_ptr<RemoteConfig> config;
  std::shared_ptr<AppSignals> signals;
  // `lastStats`: the last totals the service sent (its statistics read, an accepted upload's
  // answer); none until the first and again after a logout, so the next account never sees them.
  std::shared_ptr<std::optional<api::MyStats>> lastStats;
  UrlOpener urlOpener;
  // The frame's link service; none: no link is recognised.
  LinkOpener linkOpener;
  std::shared_ptr<ui::ShareFacility> share;

  // Through urlOpener; false without one.
  bool openUrl(const std::string& url) const;
  // Through linkOpener; false without one.
  Task<bool> openLink(std::string address) const;
};

}  // namespace td
