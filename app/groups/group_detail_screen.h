#pragma once
// A group's page. A stand-in for now.
#include <cstdint>

#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class GroupDetailScreen : public PlaceholderScreen {
public:
  GroupDetailScreen(Auth auth, std::int64_t groupId);
  std::int64_t groupId() const { return groupId_; }

private:
  Auth auth_;
  std::int64_t groupId_;
};

}  // namespace td
