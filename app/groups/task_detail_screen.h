#pragma once
// A task's detail page; closes with "read", "delete" or nothing. A stand-in for now.
#include <functional>
#include <string>

#include "api/models/assignments.h"
#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class TaskDetailScreen : public PlaceholderScreen {
public:
  TaskDetailScreen(Auth auth, api::TugasItem task, std::string groupName, bool tartilOn,
                   std::function<void(bool)> onTartilChanged);

private:
  Auth auth_;
  api::TugasItem task_;
  std::string groupName_;
  [[maybe_unused]] bool tartilOn_;
  std::function<void(bool)> onTartilChanged_;
};

}  // namespace td
