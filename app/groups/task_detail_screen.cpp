#include "groups/task_detail_screen.h"

namespace td {

TaskDetailScreen::TaskDetailScreen(Auth auth, api::TugasItem task, std::string groupName, bool tartilOn,
                                   std::function<void(bool)> onTartilChanged)
    : PlaceholderScreen("Detail tugas", true),
      auth_(std::move(auth)),
      task_(std::move(task)),
      groupName_(std::move(groupName)),
      tartilOn_(tartilOn),
      onTartilChanged_(std::move(onTartilChanged)) {}

}  // namespace td
