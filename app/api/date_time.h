#pragma once
// A point in time with the calendar fields of its zone (UTC or local), read from the ISO-8601 texts
// of service answers. Parsing never goes through the C locale.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace td::api {

class DateTime {
public:
  // "2026-03-07", "20260307", "2026-03-07T10:00", "2026-03-07 10:00:00.123456Z", "...+07:00"; a
  // text without a zone designator is local time; one with "Z" or an offset is kept in UTC.
  // Calendar fields out of range (month 13, 30 February) do not parse.
  static std::optional<DateTime> parseIso(std::string_view text);
  static DateTime fromEpochMicros(std::int64_t us, bool utc);
  // A local calendar date at midnight.
  static DateTime localDate(int year, int month, int day);

  std::int64_t epochMicros() const { return us_; }
  std::int64_t epochMillis() const;
  bool isUtc() const { return utc_; }
  DateTime toLocal() const { return fromEpochMicros(us_, false); }
  DateTime toUtc() const { return fromEpochMicros(us_, true); }

  // Calendar fields in this value's own zone.
  int year() const { return year_; }
  int month() const { return month_; }
  int day() const { return day_; }
  int hour() const { return hour_; }
  int minute() const { return minute_; }
  int second() const { return second_; }
  int microsecond() const { return micro_; }
  int weekday() const;  // 1 = Monday .. 7 = Sunday

  // "YYYY-MM-DD" from the calendar fields (no zone conversion).
  std::string dateText() const;

  std::chrono::microseconds operator-(const DateTime& o) const { return std::chrono::microseconds(us_ - o.us_); }
  // Same instant and same zone kind.
  bool operator==(const DateTime& o) const { return us_ == o.us_ && utc_ == o.utc_; }
  bool isBefore(const DateTime& o) const { return us_ < o.us_; }
  bool isAfter(const DateTime& o) const { return us_ > o.us_; }

private:
  std::int64_t us_ = 0;
  bool utc_ = true;
  int year_ = 1970, month_ = 1, day_ = 1, hour_ = 0, minute_ = 0, second_ = 0, micro_ = 0;
};

}  // namespace td::api
