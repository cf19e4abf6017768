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

#include "api/models/assignments.h"
#include "auth/auth.h"
#include "groups/group_widgets.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace td {

struct TaskDetailReader {
  std::string name;  // "Kamu" for the user
  bool me = false;
  Color dot;
  std::string percent;
};

// The texts and colours of the page, without a display.
struct TaskDetailView {
  std::string heading;      // the surah range
  std::string subtitle;     // page text · group
  double fraction = 0;      // 1 when finished, else persen / 100 in 0..1
  Color stateColor;         // error red for "gagal", else green
  std::string percentLine;  // "<p>% · <hal_selesai> dari <total_hal> halaman"
  std::string stateLine;
  bool stateIsError = false;
  std::optional<std::string> note;
  std::vector<TaskDetailReader> readers;  // only with at least two readers
  std::string tartilSubtitle;
  std::string buttonLabel;
};

// The due date as "Senin, 7 Mar 2026" when it reads as a date, else the text as it came.
std::string dueText(const std::string& dueDate);
TaskDetailView taskDetailView(const api::TugasItem& task, const std::string& groupName, std::int64_t myId);

class TaskDetailScreenState {
public:
  explicit TaskDetailScreenState(bool tartilOn) : tartil_(tartilOn) {}
  bool tartil() const { return tartil_; }
  void setTartil(bool on) { tartil_ = on; }

private:
  bool tartil_;
};

class TaskDetailScreen : public Gtk::Box {
public:
  // An empty onTartilChanged is the task that requires tartil: the switch is then disabled.
  TaskDetailScreen(Auth auth, api::TugasItem task, std::string groupName, bool tartilOn,
                   std::function<void(bool)> onTartilChanged);

  TaskDetailScreenState& state() { return state_; }
  const TaskDetailView& view() const { return view_; }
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
  void close(const char* result);
  void tartilFlipped();

  Auth auth_;
  api::TugasItem task_;
  std::string groupName_;
  std::function<void(bool)> onTartilChanged_;
  TaskDetailScreenState state_;
  TaskDetailView view_;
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
};

}  // namespace td
