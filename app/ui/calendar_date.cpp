/*
 * Turns calendar dates into a running day number and back, so that adding days, counting between
 * dates and finding the weekday are plain integer sums untouched by time zones. The zone matters
 * only where a date is taken from the clock or exchanged with api::DateTime. Month steps use a
 * month index of their own, and the tables at the end supply the display names.
 */
#include "ui/calendar_date.h"

#include <glib.h>

#include <cstdio>

#include "core/scheduler.h"

namespace td::ui {

namespace {
// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil algorithms).
long long daysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last: 2024-02-29 belongs to year 2023
  // here.
  y -= m <= 2;
  // Integer division truncates towards zero, so negative years are shifted first: y = -1 gives era
  // -1 and yoe 399, keeping yoe within 0..399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0: 1 March gives 2 / 5 = 0, 1 January gives 1532 / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years hold 146097 days; 719468 is the count up to 1970-01-01, which therefore comes out as
  // 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

CalendarDate civilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last day of an era, 146096, becomes 146096
  // - 100 + 4 - 1 = 145999, hence year 399 and not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return CalendarDate{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}
}  // namespace

CalendarDate CalendarDate::today() {
  const std::int64_t ms = epochMillis();
  // Floor division: an instant before the epoch still falls in its own second.
  std::int64_t secs = ms / 1000;
  // For -1500 ms the division gives -1 with remainder -500, so the second is -2.
  if (ms % 1000 < 0) --secs;
  GDateTime* g = g_date_time_new_from_unix_local(secs);
  // On failure the result is the default date, 1970-01-01.
  if (!g) return {};
  CalendarDate d{g_date_time_get_year(g), g_date_time_get_month(g), g_date_time_get_day_of_month(g)};
  g_date_time_unref(g);
  return d;
}

CalendarDate CalendarDate::of(const api::DateTime& t) { return {t.year(), t.month(), t.day()}; }

CalendarDate CalendarDate::localDayOf(const api::DateTime& t) { return of(t.toLocal()); }

api::DateTime CalendarDate::toDateTime() const { return api::DateTime::localDate(year, month, day); }

CalendarDate CalendarDate::plusDays(int n) const { return civilFromDays(daysFromCivil(year, month, day) + n); }

int CalendarDate::daysUntil(const CalendarDate& later) const {
  return static_cast<int>(daysFromCivil(later.year, later.month, later.day) - daysFromCivil(year, month, day));
}

CalendarDate CalendarDate::plusMonths(int n) const {
  const int index = year * 12 + (month - 1) + n;
  // Floors for negative indexes too, so the month stays in 1..12. January 2026 minus one month is
  // index 24311: year 2025, remainder 11, December.
  const int y = index >= 0 ? index / 12 : (index - 11) / 12;
  return CalendarDate{y, index - y * 12 + 1, 1};
}

std::string CalendarDate::isoText() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

int CalendarDate::weekday() const {
  // 1970-01-01 was a Thursday (4).
  const long long z = daysFromCivil(year, month, day);
  // Adding 7 lifts a negative remainder: day -1 gives (-1 + 7 + 3) % 7 = 2, a Wednesday.
  const long long w = ((z % 7) + 7 + 3) % 7;  // 0 = Monday
  return static_cast<int>(w) + 1;
}

int CalendarDate::daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  // The added 12 lets month 0 read December's entry, and 13 wraps to January's.
  return kDays[(month - 1 + 12) % 12];
}

namespace {
constexpr const char* kMonths[] = {"Januari", "Februari", "Maret",     "April",   "Mei",      "Juni",
                                   "Juli",    "Agustus",  "September", "Oktober", "November", "Desember"};
constexpr const char* kMonthsShort[] = {"Jan", "Feb", "Mar", "Apr", "Mei", "Jun",
                                        "Jul", "Agu", "Sep", "Okt", "Nov", "Des"};
constexpr const char* kWeekdays[] = {"Senin", "Selasa", "Rabu", "Kamis", "Jumat", "Sabtu", "Minggu"};
constexpr const char* kWeekdaysShort[] = {"Sen", "Sel", "Rab", "Kam", "Jum", "Sab", "Min"};

// N is deduced from the table, so the same check stops at 12 for months and 7 for weekdays.
template <std::size_t N>
std::string nameAt(const char* const (&names)[N], int oneBased) {
  return oneBased >= 1 && static_cast<std::size_t>(oneBased) <= N ? names[oneBased - 1] : "";
}
}  // namespace

std::string monthName(int month) { return nameAt(kMonths, month); }
std::string monthShortName(int month) { return nameAt(kMonthsShort, month); }
std::string weekdayName(int weekday) { return nameAt(kWeekdays, weekday); }
std::string weekdayShortName(int weekday) { return nameAt(kWeekdaysShort, weekday); }

std::string dayMonthYear(const CalendarDate& date) {
  const std::string month = monthShortName(date.month);
  return std::to_string(date.day) + " " + (month.empty() ? "?" : month) + " " + std::to_string(date.year);
}

}  // namespace td::ui
