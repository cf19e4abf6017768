#pragma once
// The archive of past reading sessions ("Arsip sesi"). A stand-in for now.
#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class SessionArchiveScreen : public PlaceholderScreen {
public:
  explicit SessionArchiveScreen(Auth auth);

private:
  Auth auth_;
};

}  // namespace td
