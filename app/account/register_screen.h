#pragma once
// Registration, pushed by the sign-in screen; closes with true once it stored a session. A stand-in
// for now.
#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class RegisterScreen : public PlaceholderScreen {
public:
  explicit RegisterScreen(Auth auth);

private:
  Auth auth_;
};

}  // namespace td
