/*
 * Runs the store opening as a spawned task nobody waits for.
 */
#include "frame/force_update_state.h"

#include "core/task.h"

namespace td {

void ForceUpdateScreenState::update() const { spawn(AppConfig::openStore(open_), "[force_update]"); }

}  // namespace td
