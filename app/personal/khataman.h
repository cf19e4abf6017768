#pragma once
// After a load of the personal reading state: celebrate a khatam the service has just recorded.
#include "api/models/personal.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/screen_context.h"

namespace td {

// Nothing unless `ngaji.baruKhatam` is set; else marks the cycle celebrated (a failure is ignored)
// and, while the context is still mounted, shows KhatamanScreen until it is closed. Never fails.
// One celebration of a cycle at a time: loads that name the cycle while it is being marked or shown
// show nothing, nor do later ones once its mark was accepted (a stale answer may still name it).
Task<void> maybeShowKhataman(ScreenContext context, AppContext app, api::NgajiSendiri ngaji);

}  // namespace td
