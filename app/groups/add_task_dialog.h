#pragma once
// The dialog of one new reading task: a page range or a surah-and-ayah range, a due date, a note and
// whether tartil is required. It calls no service: it closes with a NewTask or nothing. The due-date
// field and the digits-only fields are shared with the auto-divide dialog.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/calendar_date.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/pickers.h"

namespace td {

// A text of digits as an integer; none for anything else, an empty text and values past int64.
std::optional<std::int64_t> parseInteger(std::string_view text);

// The due date the group dialogs start at: 30 calendar days after today.
ui::CalendarDate defaultDueDate();
// The picker of a due date: today to 400 calendar days ahead, starting at `current`.
ui::DatePickerArgs dueDatePickerArgs(const ui::CalendarDate& current);

struct NewTask {
  std::optional<std::int64_t> pageStart, pageEnd;
  std::optional<std::int64_t> surahStart, ayahStart, surahEnd, ayahEnd;
  std::string note;
  std::string due;
  bool tartilRequired = false;
  bool operator==(const NewTask&) const = default;
};

class AddTaskDialogState {
public:
  AddTaskDialogState();

  bool surahMode = false;
  bool tartilRequired = false;
  std::string firstPage, lastPage, firstAyah, lastAyah, note;
  int surahStart = 1, surahEnd = 1;
  ui::CalendarDate due;

  // Page mode: 1 <= first <= last <= 604. Surah mode: both ayah texts are integers.
  bool valid() const;
  // The task of the present input, when valid.
  std::optional<NewTask> result() const;
  // "YYYY-MM-DD".
  static std::string fmt(const ui::CalendarDate& date) { return date.isoText(); }
};

// A text field that takes digits only (typed or pasted).
void acceptDigitsOnly(Gtk::Entry& entry);

// The "Tenggat" field: a calendar icon and the due text; a tap opens the date picker.
class DueField : public Gtk::Button {
public:
  DueField(ui::CalendarDate due, std::function<void(ui::CalendarDate)> changed);
  ~DueField() override { *alive_ = false; }
  void setDue(const ui::CalendarDate& due);
  const ui::CalendarDate& due() const { return due_; }
  Gtk::Label& textLabel() { return *text_; }

private:
  Task<void> pick();

  ui::CalendarDate due_;
  std::function<void(ui::CalendarDate)> changed_;
  Gtk::Label* text_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class AddTaskDialog : public Gtk::Box {
public:
  AddTaskDialog();
  AddTaskDialogState& state() { return state_; }
  ui::TdSegmented<bool>& modeSwitch() { return *mode_; }
  Gtk::Entry& firstPageEntry() { return *firstPage_; }
  Gtk::Entry& lastPageEntry() { return *lastPage_; }
  Gtk::ComboBoxText& firstSurahBox() { return *firstSurah_; }
  Gtk::ComboBoxText& lastSurahBox() { return *lastSurah_; }
  Gtk::Entry& firstAyahEntry() { return *firstAyah_; }
  Gtk::Entry& lastAyahEntry() { return *lastAyah_; }
  Gtk::Entry& noteEntry() { return *note_; }
  Gtk::Switch& tartilSwitch() { return *tartil_; }
  DueField& dueField() { return *due_; }
  Gtk::Button& cancelButton() { return *cancel_; }
  Gtk::Button& addButton() { return *add_; }

private:
  void update();

  AddTaskDialogState state_;
  ui::TdSegmented<bool>* mode_ = nullptr;
  Gtk::Box* pageFields_ = nullptr;
  Gtk::Box* surahFields_ = nullptr;
  Gtk::Entry *firstPage_ = nullptr, *lastPage_ = nullptr, *firstAyah_ = nullptr, *lastAyah_ = nullptr, *note_ = nullptr;
  Gtk::ComboBoxText *firstSurah_ = nullptr, *lastSurah_ = nullptr;
  Gtk::Switch* tartil_ = nullptr;
  DueField* due_ = nullptr;
  Gtk::Button* cancel_ = nullptr;
  Gtk::Button* add_ = nullptr;
};

// Shows the dialog on `nav`; nothing when it is cancelled or dismissed.
Task<std::optional<NewTask>> showAddTaskDialog(ui::Navigator& nav);

}  // namespace td
