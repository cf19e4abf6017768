#pragma once
// The notifications page. A stand-in for now.
#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class NotificationsScreen : public PlaceholderScreen {
public:
  explicit NotificationsScreen(Auth auth);

private:
  Auth auth_;
};

}  // namespace td
