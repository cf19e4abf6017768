#pragma once
// The per-type notification switches ("Pengaturan notifikasi"). A stand-in for now.
#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class NotificationSettingsScreen : public PlaceholderScreen {
public:
  explicit NotificationSettingsScreen(Auth auth);

private:
  Auth auth_;
};

}  // namespace td
