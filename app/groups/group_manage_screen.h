#pragma once
// A koordinator's administration of one group ("Kelola grup"): add one task, let the service divide
// the pages into tasks, change the group's photo. Every action follows the group-action convention;
// the screen follows the data revision to keep its task count fresh.
#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include <optional>
#include <string>

#include "api/models/groups.h"
#include "core/observable.h"
#include "groups/add_task_dialog.h"
#include "groups/auto_divide_dialog.h"
#include "groups/group_actions.h"
#include "groups/group_widgets.h"
#include "ui/app_context.h"
#include "ui/busy_overlay.h"
#include "ui/kit.h"

namespace td {

// "Semua <count> tugas aktif akan dihapus dan diganti <parts> bagian baru.\n\nTugas periode ...".
std::string replaceAllMessage(std::int64_t count, std::int64_t parts);
// "<created> tugas dibuat, <removed> tugas lama diganti." or "<created> tugas dibuat.".
std::string autoDivideResultText(std::int64_t created, std::int64_t removed);

class GroupManageHost : public GroupActionsHost {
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

class GroupManageScreen : public Gtk::Box, private GroupManageHost {
public:
  GroupManageScreen(const AppContext& context, api::GroupDetail detail);
  ~GroupManageScreen() override;
  GroupManageScreenState& state() { return *state_; }
  ui::TdRow& addRow() { return *add_; }
  ui::TdRow& divideRow() { return *divide_; }
  ui::TdRow& photoRow() { return *photo_; }
  ui::BusyOverlay& busyOverlay() { return *overlay_; }

private:
  bool present() const override;
  void rebuild() override;
  void showSnack(const std::string& text) override;
  Task<std::optional<NewTask>> askNewTask() override;
  Task<std::optional<AutoDivide>> askAutoDivide(std::int64_t activeTaskCount) override;
  Task<bool> confirm(std::string message, std::string confirmLabel, std::string title) override;
  void buildRows();

  AppContext context_;
  std::unique_ptr<GroupManageScreenState> state_;
  Gtk::Box* cards_ = nullptr;
  ui::TdRow* add_ = nullptr;
  ui::TdRow* divide_ = nullptr;
  ui::TdRow* photo_ = nullptr;
  ui::BusyOverlay* overlay_ = nullptr;
  LiveToken live_;
};

}  // namespace td
