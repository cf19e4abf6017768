#pragma once
// App-wide notifiers that connect screens which do not know each other, and the push-notification
// hooks, which do nothing on this platform (the application receives no push notifications).
#include <cstdint>

#include "core/observable.h"
#include "core/task.h"
#include "net/net.h"

namespace td {

class PushService {
public:
  // Shared group data changed: only ever increased by one. Listeners run at once, in the same step.
  static inline Observable<std::int64_t> dataRevision{0};
  static void bumpDataRevision() { dataRevision.set(dataRevision.get() + 1); }

  static Task<void> registerToken() { co_return; }
  static Task<void> unregister(Headers headers) { co_return; }
  static Task<void> backgroundMessageHandler() { co_return; }
};

// The tab (0 to 3) the main shell should show. Listeners run only when the value changes, so
// asking for the tab already requested does nothing.
inline Observable<int> mainShellTabRequest{0};

// Asks the main shell for `tab`; values outside 0..3 are ignored.
inline void requestMainShellTab(int tab) {
  if (tab >= 0 && tab <= 3) mainShellTabRequest.set(tab);
}

}  // namespace td
