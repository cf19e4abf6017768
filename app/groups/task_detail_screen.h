#pragma once
// One of the user's own assignments, as the home tab passed it: range, group, progress, due date or
// state, the note, the other readers and the "Mode Tartil" switch. It starts nothing itself: it
// closes with "read" or "delete" (or nothing from the back arrow) and the home tab does the rest.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/switch.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "auth/auth.h"
#include "core/liveness.h"
#include "groups/group_widgets.h"
#include "groups/task_detail_state.h"
#include "ui/icons.h"

namespace td {

class TaskDetailScreen : public Gtk::Box, private TaskDetailHost {
public:
  // An empty onTartilChanged is the task that requires tartil: the switch is then disabled.
  TaskDetailScreen(Auth auth, api::TugasItem task, std::string groupName, bool tartilOn,
                   std::function<void(bool)> onTartilChanged);

  TaskDetailScreenState& state() { return state_; }
  const TaskDetailView& view() const { return state_.view(); }
  Gtk::Label& headingLabel() { return *heading_; }
  Gtk::Label& stateLabel() { return *stateLine_; }
  Gtk::Label& tartilSubtitle() { return *tartilSubtitle_; }
  ui::IconView& tartilIcon() { return *sparkle_; }
  Gtk::Switch& tartilSwitch() { return *switch_; }
  Gtk::Button& readButton() { return *read_; }
  Gtk::Label& readLabel() { return *readLabel_; }
  Gtk::MenuButton& menuButton() { return *menu_; }
  Gtk::Button& deleteEntry() { return *delete_; }
  const std::vector<Gtk::Label*>& readerNames() const { return readerNames_; }

private:
  // TaskDetailHost
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
  void close(std::string result) override;

  TaskDetailScreenState state_;
  Gtk::Label* heading_ = nullptr;
  Gtk::Label* stateLine_ = nullptr;
  Gtk::Label* tartilSubtitle_ = nullptr;
  ui::IconView* sparkle_ = nullptr;
  Gtk::Switch* switch_ = nullptr;
  Gtk::Button* read_ = nullptr;
  Gtk::Label* readLabel_ = nullptr;
  Gtk::MenuButton* menu_ = nullptr;
  Gtk::Button* delete_ = nullptr;
  std::vector<Gtk::Label*> readerNames_;
  LiveToken live_;
};

}  // namespace td
