#pragma once
// An organisation's invitation to join one of its groups and let it read the user's recap.
#include <cstdint>
#include <optional>
#include <string>

#include "api/models/read.h"

namespace td::api {

struct OrgInvite {
  std::int64_t clientId = 0;
  std::int64_t groupId = 0;
  std::string groupName;
  std::optional<std::string> orgName;
  bool isMember = false;
  static OrgInvite fromJson(const Json& o);
};

}  // namespace td::api
