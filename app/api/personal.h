#pragma once
// Personal reading ("Ngaji Sendiri"): state, covered words, position, target, reminder and the
// celebration of a finished khatam. Every non-200 answer is the service error (apiErr).
#include <cstdint>
#include <optional>

#include "api/base.h"
#include "api/models/personal.h"
#include "auth/auth.h"
#include "core/task.h"

namespace td::api {

Task<NgajiSendiri> fetchNgaji(Auth auth);
Task<WordIds> fetchNgajiCovered(Auth auth, int pageStart, int pageEnd);
Task<void> saveNgajiPosition(Auth auth, int page, std::optional<std::int64_t> wordId = std::nullopt);
// The body of PUT /me/ngaji/target.
Json ngajiTargetBody(const NgajiTarget& target);
Task<void> saveNgajiTarget(Auth auth, NgajiTarget target);
Task<NgajiReminder> fetchNgajiReminder(Auth auth);
Task<void> saveNgajiReminder(Auth auth, NgajiReminder reminder);
Task<void> markNgajiCelebrated(Auth auth, std::int64_t cycleNumber);

}  // namespace td::api
