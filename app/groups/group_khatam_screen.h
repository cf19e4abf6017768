#pragma once
// A group's khatam periods. A stand-in for now.
#include <vector>

#include "api/models/groups.h"
#include "api/models/khatam.h"
#include "ui/app_context.h"
#include "ui/placeholder_screen.h"

namespace td {

class GroupKhatamScreen : public PlaceholderScreen {
public:
  GroupKhatamScreen(const AppContext& context, api::GroupDetail group, std::vector<api::KhatamCycle> cycles);
  const api::GroupDetail& group() const { return group_; }
  const std::vector<api::KhatamCycle>& cycles() const { return cycles_; }

private:
  AppContext context_;
  api::GroupDetail group_;
  std::vector<api::KhatamCycle> cycles_;
};

}  // namespace td
