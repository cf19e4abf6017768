#pragma once
// The dialog that asks how many tasks the service should divide the 604 pages into, by which date,
// and whether the current tasks are replaced. It calls no service: it closes with an AutoDivide or
// nothing.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <optional>
#include <string>

#include "groups/add_task_dialog.h"

namespace td {

struct AutoDivide {
  std::int64_t parts = 0;
  std::string due;
  bool replace = false;
  bool operator==(const AutoDivide&) const = default;
};

// The line under the parts field; empty without a valid count.
std::string autoDivideHint(std::optional<std::int64_t> n);

class AutoDivideDialogState {
public:
  explicit AutoDivideDialogState(std::int64_t activeTaskCount);

  std::int64_t activeTaskCount;
  std::string parts = "30";
  ui::CalendarDate due;
  bool replace;

  std::optional<std::int64_t> n() const { return parseInteger(parts); }
  bool valid() const;
  std::string hint() const { return autoDivideHint(n()); }
  // "<count> tugas aktif akan diganti." or "Belum ada tugas aktif.".
  std::string replaceLine() const;
  std::optional<AutoDivide> result() const;
};

class AutoDivideDialog : public Gtk::Box {
public:
  explicit AutoDivideDialog(std::int64_t activeTaskCount);
  AutoDivideDialogState& state() { return state_; }
  Gtk::Entry& partsEntry() { return *parts_; }
  Gtk::Label& hintLabel() { return *hint_; }
  Gtk::CheckButton& replaceBox() { return *replace_; }
  Gtk::Label& replaceLineLabel() { return *replaceLine_; }
  DueField& dueField() { return *due_; }
  Gtk::Button& cancelButton() { return *cancel_; }
  Gtk::Button& divideButton() { return *divide_; }

private:
  void update();

  AutoDivideDialogState state_;
  Gtk::Entry* parts_ = nullptr;
  Gtk::Label* hint_ = nullptr;
  Gtk::CheckButton* replace_ = nullptr;
  Gtk::Label* replaceLine_ = nullptr;
  DueField* due_ = nullptr;
  Gtk::Button* cancel_ = nullptr;
  Gtk::Button* divide_ = nullptr;
};

Task<std::optional<AutoDivide>> showAutoDivideDialog(ui::Navigator& nav, std::int64_t activeTaskCount);

}  // namespace td
