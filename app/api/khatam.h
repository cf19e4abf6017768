#pragma once
// Khatam periods of a group: the history of closed periods and closing the current one.
#include <cstdint>
#include <vector>

#include "api/models/khatam.h"
#include "auth/auth.h"
#include "core/task.h"

namespace td::api {

Task<std::vector<KhatamCycle>> fetchKhatamHistory(Auth auth, std::int64_t groupId);
// The number of the period just closed.
Task<std::int64_t> closeKhatamCycle(Auth auth, std::int64_t groupId);

}  // namespace td::api
