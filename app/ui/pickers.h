#pragma once
// Date and time pickers: in-window dialogs (overlay routes) on a navigator. Escape, "Batal" or a
// click on the scrim give nothing.
#include <optional>
#include <string>

#include "core/task.h"
#include "ui/calendar_date.h"
#include "ui/navigator.h"

namespace td::ui {

struct DatePickerArgs {
  std::string helpText;      // e.g. "Khatam sebelum tanggal"
  CalendarDate first, last;  // selectable bounds, inclusive
  CalendarDate initial;      // clamped into [first, last] before it is shown
};

// A month grid with previous/next month (limited to the bounds' months), days outside the bounds
// disabled, "Batal" and "Pilih".
Task<std::optional<CalendarDate>> showDatePicker(Navigator& nav, DatePickerArgs args);

// The 24-hour clock: hours and minutes; gives "HH:MM" (wall-clock, no zone conversion). An initial
// text that is not a valid "H:MM"/"HH:MM" starts at 20:00.
Task<std::optional<std::string>> showTimePicker(Navigator& nav, std::string initial = "20:00");

// Widget names inside the pickers, for tests that press them.
inline constexpr const char* kDatePrevName = "td-date-prev";
inline constexpr const char* kDateNextName = "td-date-next";
inline constexpr const char* kTimeHourName = "td-time-hour";
inline constexpr const char* kTimeMinuteName = "td-time-minute";

}  // namespace td::ui
