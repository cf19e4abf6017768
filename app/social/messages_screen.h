#pragma once
// The conversation list ("Pesan"). A stand-in for now.
#include "ui/app_context.h"
#include "ui/placeholder_screen.h"

namespace td {

class MessagesScreen : public PlaceholderScreen {
public:
  explicit MessagesScreen(const AppContext& context);

private:
  AppContext context_;
};

}  // namespace td
