#pragma once
// The conversation list ("Pesan"). A stand-in for now.
#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class MessagesScreen : public PlaceholderScreen {
public:
  explicit MessagesScreen(Auth auth);

private:
  Auth auth_;
};

}  // namespace td
