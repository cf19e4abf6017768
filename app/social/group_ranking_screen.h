#pragma once
// A group's ranking of its readers. A stand-in for now.
#include <cstdint>
#include <string>

#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class GroupRankingScreen : public PlaceholderScreen {
public:
  GroupRankingScreen(Auth auth, std::int64_t groupId, std::string name);
  std::int64_t groupId() const { return groupId_; }
  const std::string& name() const { return name_; }

private:
  Auth auth_;
  std::int64_t groupId_;
  std::string name_;
};

}  // namespace td
