#include "mushaf/reading_screen.h"

#include "core/log.h"
#include "core/task.h"
#include "screens/screen_parts.h"

namespace td {

ReadingScreen::ReadingScreen(Auth auth, int pageStart, int pageEnd, std::optional<std::int64_t> assignmentId,
                             bool tartil, double goldScore, double redScore, bool personal,
                             std::optional<int> initialPage)
    : PlaceholderScreen("Sesi baca", true),
      auth_(std::move(auth)),
      pageStart_(pageStart),
      pageEnd_(pageEnd),
      assignmentId_(assignmentId),
      tartil_(tartil),
      goldScore_(goldScore),
      redScore_(redScore),
      personal_(personal),
      initialPage_(initialPage) {}

}  // namespace td
