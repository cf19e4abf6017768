#pragma once
// A group's ranking of its readers. A stand-in for now.
#include <cstdint>
#include <string>

#include "ui/app_context.h"
#include "ui/placeholder_screen.h"

namespace td {

class GroupRankingScreen : public PlaceholderScreen {
public:
  GroupRankingScreen(const AppContext& context, std::int64_t groupId, std::string name);
  std::int64_t groupId() const { return groupId_; }
  const std::string& name() const { return name_; }

private:
  AppContext context_;
  std::int64_t groupId_;
  std::string name_;
};

}  // namespace td
