#include "personal/khataman_screen.h"

namespace td {

KhatamanScreen::KhatamanScreen(std::int64_t cycleNumber, std::optional<std::int64_t> hari)
    : PlaceholderScreen("Khatam", true), cycleNumber_(cycleNumber), hari_(hari) {}

}  // namespace td
