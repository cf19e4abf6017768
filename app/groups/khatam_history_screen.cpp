#include "groups/khatam_history_screen.h"

namespace td {

KhatamHistoryScreen::KhatamHistoryScreen(Auth auth, std::int64_t groupId, std::int64_t khatamCount)
    : PlaceholderScreen("Riwayat khatam", true), auth_(std::move(auth)), groupId_(groupId), khatamCount_(khatamCount) {}

}  // namespace td
