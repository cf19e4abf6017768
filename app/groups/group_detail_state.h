#pragma once
// The group page's logic, without widgets: the group as last loaded, its closed khatam periods, the
// task filter, what each task offers the user, claiming and reading, and carrying out the choices of
// the task sheet. The view (group_detail_screen.h) is the host that pushes pages and asks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/groups.h"
#include "api/models/khatam.h"
#include "auth/auth.h"
#include "core/observable.h"
#include "core/task.h"
#include "groups/group_actions.h"
#include "groups/group_tasks.h"
#include "groups/task_sheet.h"
#include "mushaf/reading_args.h"

namespace td {

// The view's side of the page.
class GroupDetailHost : public ui::ScreenHost {
public:
  // Ends when the reading screen is closed.
  virtual Task<void> openReading(ReadingArgs args) = 0;
  // The task sheet; nothing when it was dismissed.
  virtual Task<std::optional<TaskSheetChoice>> showTaskSheet(TaskSheetModel model) = 0;
  virtual Task<bool> confirm(std::string message, std::string confirmLabel, std::string title) = 0;
  // Shares the text from the row of `taskId` when it is still on the screen, else from the page.
  virtual Task<void> shareFromRow(std::string text, std::int64_t taskId) = 0;
};

class GroupDetailScreenState : public GroupActionsMixin {
public:
  GroupDetailScreenState(const AppContext& context, std::int64_t groupId, GroupDetailHost& host);
  ~GroupDetailScreenState() override;

  // Loads and follows the data revision until disposed.
  void start();
  void dispose();
  // The group and its history at once; the page follows only the latest group request.
  void reload();

  std::int64_t groupId() const { return groupId_; }
  // The last group received (none before the first, and after a failure).
  const std::optional<api::GroupDetail>& group() const { return group_; }
  bool loading() const { return loading_; }
  // The failed request's text, "Exception: " removed; shown once no newer request runs.
  const std::optional<std::string>& error() const { return error_; }
  const std::vector<api::KhatamCycle>& cycles() const { return cycles_; }
  bool onlyAvailable() const { return onlyAvailable_; }
  void setOnlyAvailable(bool only);
  // Counts every change of what the list shows (group, periods, filter), so the view redraws only then.
  std::uint64_t contentVersion() const { return contentVersion_; }

  // The user's own id, −1 when none is stored.
  std::int64_t myId() const;
  const api::Claimer* myClaim(const api::GroupTask& task) const;
  std::optional<TaskAction> actionOf(const api::GroupTask& task) const;

  Task<void> doAction(api::GroupTask task, TaskAction action);
  Task<void> claimAndRead(api::GroupTask task);
  Task<void> readRange(std::int64_t pageStart, std::int64_t pageEnd, std::int64_t taskId);
  Task<void> join();
  Task<void> openTaskSheet(api::GroupTask task);
  Task<void> kick(api::GroupTask task, api::Claimer claim);
  Task<void> deleteTask(api::GroupTask task);

private:
  Task<void> loadGroup(std::uint64_t generation);
  Task<void> loadHistory();

  Auth auth_;
  std::int64_t groupId_;
  GroupDetailHost& host_;
  std::optional<api::GroupDetail> group_;
  bool loading_ = false;
  std::optional<std::string> error_;
  std::vector<api::KhatamCycle> cycles_;
  bool onlyAvailable_ = true;
  std::uint64_t generation_ = 0;
  std::uint64_t contentVersion_ = 0;
  Subscription revision_;
  LiveToken live_;
};

}  // namespace td
