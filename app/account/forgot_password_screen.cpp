#include "account/forgot_password_screen.h"

namespace td {

ForgotPasswordScreen::ForgotPasswordScreen(Auth auth, std::string initialEmail)
    : PlaceholderScreen("Lupa kata sandi", true), auth_(std::move(auth)), initialEmail_(std::move(initialEmail)) {}

}  // namespace td
