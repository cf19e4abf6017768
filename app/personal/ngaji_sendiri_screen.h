#pragma once
// Personal reading ("Ngaji Sendiri"). A stand-in for now.
#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class NgajiSendiriScreen : public PlaceholderScreen {
public:
  explicit NgajiSendiriScreen(Auth auth);

private:
  Auth auth_;
};

}  // namespace td
