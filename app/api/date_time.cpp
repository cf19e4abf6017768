#include "api/date_time.h"

#include <glib.h>

#include <charconv>
#include <regex>

namespace td::api {

namespace {

constexpr std::int64_t kMicrosPerSec = 1000000;
constexpr std::int64_t kMicrosPerDay = 86400 * kMicrosPerSec;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

int toInt(const std::string& s) {
  int v = 0;
  const char* b = s.data();
  if (!s.empty() && s[0] == '+') ++b;
  std::from_chars(b, s.data() + s.size(), v);
  return v;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::int64_t DateTime::epochMillis() const { return floorDiv(us_, 1000); }

int DateTime::weekday() const {
  std::int64_t days = daysFromCivil(year_, month_, day_);
  // 1970-01-01 was a Thursday (4).
  std::int64_t w = ((days % 7) + 7 + 3) % 7;
  return static_cast<int>(w) + 1;
}

std::string DateTime::dateText() const {
  auto pad = [](int v, int width) {
    std::string s = std::to_string(v < 0 ? -v : v);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return (v < 0 ? "-" : "") + s;
  };
  return pad(year_, 4) + "-" + pad(month_, 2) + "-" + pad(day_, 2);
}

DateTime DateTime::fromEpochMicros(std::int64_t us, bool utc) {
  DateTime t;
  t.us_ = us;
  t.utc_ = utc;
  std::int64_t secs = floorDiv(us, kMicrosPerSec);
  t.micro_ = static_cast<int>(us - secs * kMicrosPerSec);
  if (utc) {
    std::int64_t days = floorDiv(secs, 86400);
    std::int64_t rem = secs - days * 86400;
    civilFromDays(days, t.year_, t.month_, t.day_);
    t.hour_ = static_cast<int>(rem / 3600);
    t.minute_ = static_cast<int>(rem / 60 % 60);
    t.second_ = static_cast<int>(rem % 60);
  } else {
    GDateTime* g = g_date_time_new_from_unix_local(secs);
    if (!g) return fromEpochMicros(us, true);
    t.year_ = g_date_time_get_year(g);
    t.month_ = g_date_time_get_month(g);
    t.day_ = g_date_time_get_day_of_month(g);
    t.hour_ = g_date_time_get_hour(g);
    t.minute_ = g_date_time_get_minute(g);
    t.second_ = g_date_time_get_second(g);
    g_date_time_unref(g);
  }
  return t;
}

DateTime DateTime::localDate(int year, int month, int day) {
  GDateTime* g = g_date_time_new_local(year, month, day, 0, 0, 0);
  if (!g) return fromEpochMicros(daysFromCivil(year, month, day) * kMicrosPerDay, false);
  std::int64_t us = g_date_time_to_unix(g) * kMicrosPerSec;
  g_date_time_unref(g);
  return fromEpochMicros(us, false);
}

std::optional<DateTime> DateTime::parseIso(std::string_view text) {
  static const std::regex re(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, re)) return std::nullopt;
  auto group = [&](int i) { return m[i].matched ? m[i].str() : std::string(); };
  int y = toInt(group(1));
  if (!group(1).empty() && group(1)[0] == '-') y = -toInt(group(1).substr(1));
  int mo = toInt(group(2)), d = toInt(group(3));
  int h = m[4].matched ? toInt(group(4)) : 0;
  int mi = m[5].matched ? toInt(group(5)) : 0;
  int s = m[6].matched ? toInt(group(6)) : 0;
  int us = 0;
  if (m[7].matched) {
    std::string f = group(7).substr(0, 6);
    while (f.size() < 6) f += '0';
    us = toInt(f);
  }
  if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59) return std::nullopt;
  bool utc = m[8].matched;
  std::int64_t offsetSecs = 0;
  if (m[9].matched) {
    int oh = toInt(group(10)), om = m[11].matched ? toInt(group(11)) : 0;
    if (oh > 23 || om > 59) return std::nullopt;
    offsetSecs = (oh * 3600 + om * 60) * (group(9) == "-" ? -1 : 1);
  }
  if (utc) {
    std::int64_t secs = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offsetSecs;
    return fromEpochMicros(secs * kMicrosPerSec + us, true);
  }
  GDateTime* g = g_date_time_new_local(y, mo, d, h, mi, s);
  if (!g) return std::nullopt;
  std::int64_t secs = g_date_time_to_unix(g);
  g_date_time_unref(g);
  DateTime t = fromEpochMicros(secs * kMicrosPerSec + us, false);
  return t;
}

}  // namespace td::api
