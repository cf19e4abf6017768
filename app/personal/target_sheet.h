#pragma once
// The bottom sheet in which the personal khatam target is chosen: a juz a day, 30 or 40 days, a date
// of the user's choosing, a number of pages a day, or no target. It sends nothing: it closes with
// the chosen target (or nothing) and the personal reading screen saves it.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <optional>
#include <string>

#include "api/date_time.h"
#include "api/models/personal.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/calendar_date.h"
#include "ui/navigator.h"
#include "ui/pickers.h"

namespace td {

// "5 Mei 2026" from the date's own calendar fields.
std::string fmtDate(const api::DateTime& date);
std::string fmtDate(const ui::CalendarDate& date);

class TargetSheetState {
public:
  static constexpr std::int64_t kMinPerDay = 1;
  static constexpr std::int64_t kMaxPerDay = 60;

  explicit TargetSheetState(api::NgajiTarget target);

  const api::NgajiTarget& target() const { return target_; }
  std::int64_t perHari() const { return perHari_; }
  bool canLower() const { return perHari_ > kMinPerDay; }
  bool canRaise() const { return perHari_ < kMaxPerDay; }
  void lower();
  void raise();
  // "Tanpa target" is offered only while a target is in force.
  bool offersNone() const { return target_.aktif(); }

  // The local calendar day now (counted in calendar days from here on, never 24-hour steps).
  static ui::CalendarDate today();
  std::string subtitle30() const;
  std::string subtitle40() const;

  api::NgajiTarget juzSehari() const;
  api::NgajiTarget khatam30() const;
  api::NgajiTarget khatam40() const;
  api::NgajiTarget onDate(const ui::CalendarDate& day) const;
  api::NgajiTarget pakai() const;
  api::NgajiTarget none() const;
  // "Khatam sebelum tanggal", today to today + 730 days, shown first at the target's end date (or
  // today + 29 days), which the picker clamps into its bounds.
  ui::DatePickerArgs datePickerArgs() const;

private:
  api::NgajiTarget target_;
  std::int64_t perHari_;
};

class TargetSheet : public Gtk::Box {
public:
  TargetSheet(ui::Navigator& nav, api::NgajiTarget target);

  TargetSheetState& state() { return state_; }
  Gtk::Label& perHariLabel() { return *perHari_; }
  Gtk::Button& minusButton() { return *minus_; }
  Gtk::Button& plusButton() { return *plus_; }
  Gtk::Button& pakaiButton() { return *pakai_; }
  Gtk::Button* noneButton() { return none_; }

  // Closes the sheet with `target`.
  void done(api::NgajiTarget target);
  Task<void> pickDate();

private:
  void showPerHari();

  ui::Navigator& nav_;
  TargetSheetState state_;
  Gtk::Label* perHari_ = nullptr;
  Gtk::Button* minus_ = nullptr;
  Gtk::Button* plus_ = nullptr;
  Gtk::Button* pakai_ = nullptr;
  Gtk::Button* none_ = nullptr;
  LiveToken live_;
};

// Shows the sheet over `nav`; its result is the chosen target, or nothing when it was dismissed.
Task<std::optional<api::NgajiTarget>> showTargetSheet(ui::Navigator& nav, api::NgajiTarget target);

}  // namespace td
