#pragma once
// A koordinator's administration of one group ("Kelola grup"): add one task, let the service divide
// the pages into tasks, change the group's photo. Every action follows the group-action convention;
// the screen follows the data revision to keep its task count fresh.
#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include "groups/group_manage_state.h"
#include "groups/group_widgets.h"
#include "ui/app_context.h"
#include "ui/busy_overlay.h"
#include "ui/kit.h"

namespace td {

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
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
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
