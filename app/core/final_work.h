#pragma once
// Work that must end before the application quits: the last coverage upload and the position save
// of a reading session that closes. While such work runs the default GApplication is held, for at
// most kFinalWorkLimit from the work's start, and a quit waits for it (finalWorkDone).
#include <cstddef>
#include <functional>
#include <string>

#include "core/scheduler.h"
#include "core/task.h"

namespace td {

inline constexpr Millis kFinalWorkLimit{10000};

// Runs `work` as final work; its failure is logged under `prefix`. When the limit passes first,
// `onLimit` runs and the work stops counting (it goes on; nothing waits for it any more).
void runAsFinalWork(Task<void> work, std::string prefix, std::function<void()> onLimit = {});
// Final work under way.
std::size_t finalWorkPending();
// Completes once no final work is under way (at once when there is none).
Task<void> finalWorkDone();

}  // namespace td
