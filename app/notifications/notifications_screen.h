#pragma once
// The notifications page. A stand-in for now.
#include "ui/app_context.h"
#include "ui/placeholder_screen.h"

namespace td {

class NotificationsScreen : public PlaceholderScreen {
public:
  explicit NotificationsScreen(const AppContext& context);

private:
  AppContext context_;
};

}  // namespace td
