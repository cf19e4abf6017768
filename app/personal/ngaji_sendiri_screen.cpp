#include "personal/ngaji_sendiri_screen.h"

namespace td {

NgajiSendiriScreen::NgajiSendiriScreen(Auth auth) : PlaceholderScreen("Ngaji Sendiri", true), auth_(std::move(auth)) {}

}  // namespace td
