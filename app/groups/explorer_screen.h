#pragma once
// The main shell's "Jelajah" tab. A stand-in for now.
#include "ui/app_context.h"
#include "ui/placeholder_screen.h"

namespace td {

class ExplorerScreen : public PlaceholderScreen {
public:
  explicit ExplorerScreen(const AppContext& context);

private:
  AppContext context_;
};

}  // namespace td
