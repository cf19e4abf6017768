#pragma once
// The password reset, pushed by the sign-in screen; closes with true once it stored a session. A
// stand-in for now.
#include <string>

#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class ForgotPasswordScreen : public PlaceholderScreen {
public:
  ForgotPasswordScreen(Auth auth, std::string initialEmail);
  const std::string& initialEmail() const { return initialEmail_; }

private:
  Auth auth_;
  std::string initialEmail_;
};

}  // namespace td
