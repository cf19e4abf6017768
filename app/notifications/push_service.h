#pragma once
// The push-notification hooks, which do nothing on this platform (the application receives no push
// notifications). The app-wide notifiers are the context's (AppSignals, ui/app_context.h).
#include "core/task.h"
#include "net/net.h"

namespace td {

class PushService {
public:
  static Task<void> registerToken() { co_return; }
  static Task<void> unregister(Headers headers) { co_return; }
  static Task<void> backgroundMessageHandler() { co_return; }
};

}  // namespace td
