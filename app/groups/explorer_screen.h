#pragma once
// The main shell's "Jelajah" tab. A stand-in for now.
#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class ExplorerScreen : public PlaceholderScreen {
public:
  explicit ExplorerScreen(Auth auth);

private:
  Auth auth_;
};

}  // namespace td
