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
  // The day of the local calendar on which the instant t falls, whatever zone t is kept in.
  static CalendarDate localDayOf(const api::DateTime& t);
  // Local midnight of this day.
  api::DateTime toDateTime() const;
  CalendarDate plusDays(int n) const;
  // Calendar days from this day to `later` (negative when it is earlier): 1 from yesterday to
  // today, whether that night lasted 23, 24 or 25 hours.
  int daysUntil(const CalendarDate& later) const;
  // The first day of the month `n` months away.
  CalendarDate plusMonths(int n) const;
  // "YYYY-MM-DD".
  std::string isoText() const;
  // 1 = Monday .. 7 = Sunday.
  int weekday() const;
  static int daysInMonth(int year, int month);

  auto operator<=>(const CalendarDate&) const = default;
};

// Indonesian calendar names; "" out of range. Months 1..12 ("Januari", short "Jan"), weekdays
// 1 = Monday .. 7 ("Senin", short "Sen").
std::string monthName(int month);
std::string monthShortName(int month);
std::string weekdayName(int weekday);
std::string weekdayShortName(int weekday);
// "5 Mei 2026": the day, the short month name ("?" for a month out of range) and the year.
std::string dayMonthYear(const CalendarDate& date);

}  // namespace td::ui
