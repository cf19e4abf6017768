#pragma once
// The kit's side of work off the UI thread: the shared workers of core, and the one thread that
// writes the picture cache.
#include <functional>

#include "core/off_main.h"

namespace td::ui {

using td::runOffMain;
using td::runOnWorker;

// Runs `job` on the one thread that writes the picture cache, after the jobs queued before it.
void runOnCacheWriter(std::function<void()> job);

}  // namespace td::ui
