#include "account/register_screen.h"

namespace td {

RegisterScreen::RegisterScreen(Auth auth) : PlaceholderScreen("Daftar akun", true), auth_(std::move(auth)) {}

}  // namespace td
