#pragma once
// A day of the local calendar, counted in calendar days (never 24-hour steps), so that a clock
// change does not move a date onto its neighbour.
#include <compare>
#include <string>

#include "api/date_time.h"

namespace td::ui {

struct CalendarDate {
  int year = 1970, month = 1, day = 1;

  // Today in the local zone (TZ decides it), from td::epochMillis() (tests replace that source).
  static CalendarDate today();
  // t's own calendar fields (a UTC value gives its UTC day).
  static CalendarDate of(const api::DateTime& t);
  // Local midnight of this day.
  api::DateTime toDateTime() const;
  CalendarDate plusDays(int n) const;
  // The first day of the month `n` months away.
  CalendarDate plusMonths(int n) const;
  // "YYYY-MM-DD".
  std::string isoText() const;
  // 1 = Monday .. 7 = Sunday.
  int weekday() const;
  static int daysInMonth(int year, int month);

  auto operator<=>(const CalendarDate&) const = default;
};

}  // namespace td::ui
