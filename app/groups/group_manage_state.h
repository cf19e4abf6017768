#pragma once
// The group administration's logic, without widgets: the group as last read (kept fresh by the data
// revision), adding one task, the automatic division with its question, and the photo change. Every
// action follows the group-action convention. The view (group_manage_screen.h) is the host that asks.
#include <cstdint>
#include <optional>
#include <string>

#include "api/models/groups.h"
#include "core/observable.h"
#include "groups/add_task_dialog.h"
#include "groups/auto_divide_dialog.h"
#include "groups/group_actions.h"
#include "ui/app_context.h"

namespace td {

// "Semua <count> tugas aktif akan dihapus dan diganti <parts> bagian baru.\n\nTugas periode ...".
std::string replaceAllMessage(std::int64_t count, std::int64_t parts);
// "<created> tugas dibuat, <removed> tugas lama diganti." or "<created> tugas dibuat.".
std::string autoDivideResultText(std::int64_t created, std::int64_t removed);

// The view's side of the screen.
class GroupManageHost : public ui::ScreenHost {
public:
  virtual Task<std::optional<NewTask>> askNewTask() = 0;
  virtual Task<std::optional<AutoDivide>> askAutoDivide(std::int64_t activeTaskCount) = 0;
  virtual Task<bool> confirm(std::string message, std::string confirmLabel, std::string title) = 0;
};

class GroupManageScreenState : public GroupActionsMixin {
public:
  GroupManageScreenState(const AppContext& context, api::GroupDetail detail, GroupManageHost& host);
  ~GroupManageScreenState() override;
  void start();
  void dispose();

  const api::GroupDetail& g() const { return g_; }
  Task<void> refresh();
  Task<void> addTask();
  Task<void> autoDivide();
  Task<void> changePhoto();

private:
  Auth auth_;
  api::GroupDetail g_;
  GroupManageHost& host_;
  Subscription revision_;
  LiveToken live_;
};

}  // namespace td
