#include "api/date_time.h"

#include <glib.h>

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

namespace {

// The fields of an ISO-8601 text as the service writes it, before any range check.
struct IsoFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, micro = 0;
  bool zoned = false;     // "Z" or an offset: the value is UTC
  int offsetSeconds = 0;  // east of UTC
};

// A left-to-right reader over the text: every step looks at a fixed number of characters, and the
// fraction is a loop, so the work is linear in the text and the stack depth constant.
class IsoReader {
public:
  explicit IsoReader(std::string_view t) : t_(t) {}
  bool atEnd() const { return i_ == t_.size(); }
  bool peek(char c) const { return i_ < t_.size() && t_[i_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++i_;
    return true;
  }
  bool digitAt(std::size_t k) const { return i_ + k < t_.size() && t_[i_ + k] >= '0' && t_[i_ + k] <= '9'; }
  // Two digits, or nothing consumed.
  bool twoDigits(int& out) {
    if (!digitAt(0) || !digitAt(1)) return false;
    out = (t_[i_] - '0') * 10 + (t_[i_ + 1] - '0');
    i_ += 2;
    return true;
  }
  // ":"? then two digits; nothing consumed unless both are there.
  bool field(int& out) {
    const std::size_t at = i_;
    take(':');
    if (twoDigits(out)) return true;
    i_ = at;
    return false;
  }
  std::size_t pos() const { return i_; }
  void seek(std::size_t p) { i_ = p; }
  std::string_view rest() const { return t_.substr(i_); }

private:
  std::string_view t_;
  std::size_t i_ = 0;
};

int digitsValue(std::string_view d) {
  int v = 0;
  for (char c : d) v = v * 10 + (c - '0');
  return v;
}

bool allDigits(std::string_view d) {
  for (char c : d)
    if (c < '0' || c > '9') return false;
  return true;
}

// The date: a sign, 4 to 6 year digits, the month and the day, each separator "-" optional
// ("2026-03-07", "20260307", "2026-0307", "202603-07"). The split is fixed by the dashes.
bool readDate(std::string_view d, IsoFields& f) {
  int sign = 1;
  if (!d.empty() && (d[0] == '+' || d[0] == '-')) {
    sign = d[0] == '-' ? -1 : 1;
    d.remove_prefix(1);
  }
  std::string_view year, month, day;
  const std::size_t dash1 = d.find('-');
  if (dash1 == std::string_view::npos) {
    if (d.size() < 8 || d.size() > 10) return false;
    year = d.substr(0, d.size() - 4);
    month = d.substr(d.size() - 4, 2);
    day = d.substr(d.size() - 2);
  } else {
    std::string_view a = d.substr(0, dash1), b = d.substr(dash1 + 1);
    const std::size_t dash2 = b.find('-');
    if (dash2 != std::string_view::npos) {
      year = a;
      month = b.substr(0, dash2);
      day = b.substr(dash2 + 1);
      if (month.size() != 2 || day.size() != 2) return false;
    } else if (b.size() == 4) {
      year = a;
      month = b.substr(0, 2);
      day = b.substr(2);
    } else if (b.size() == 2 && a.size() >= 6) {
      year = a.substr(0, a.size() - 2);
      month = a.substr(a.size() - 2);
      day = b;
    } else {
      return false;
    }
  }
  if (year.size() < 4 || year.size() > 6 || !allDigits(year) || !allDigits(month) || !allDigits(day)) return false;
  f.year = sign * digitsValue(year);
  f.month = digitsValue(month);
  f.day = digitsValue(day);
  return true;
}

// After the date's "T" or blank: "10", "10:05", "1005", "10:05:09", "10:05:09.123456789", each
// optionally followed by " "? and "Z", "z", "+07", "+0700" or "-07:00".
bool readTime(IsoReader& r, IsoFields& f) {
  if (!r.twoDigits(f.hour)) return false;
  if (r.field(f.minute) && r.field(f.second) && (r.peek('.') || r.peek(','))) {
    const std::size_t at = r.pos();
    r.take(r.peek('.') ? '.' : ',');
    if (!r.digitAt(0)) {
      r.seek(at);
    } else {
      // Microseconds from the first six digits; the rest are read and dropped.
      int kept = 0;
      while (r.digitAt(0)) {
        if (kept < 6) {
          f.micro = f.micro * 10 + (r.rest()[0] - '0');
          ++kept;
        }
        r.seek(r.pos() + 1);
      }
      for (; kept < 6; ++kept) f.micro *= 10;
    }
  }
  const std::size_t zoneAt = r.pos();
  r.take(' ');
  if (r.take('Z') || r.take('z')) {
    f.zoned = true;
  } else if (r.peek('+') || r.peek('-')) {
    const int sign = r.peek('-') ? -1 : 1;
    r.seek(r.pos() + 1);
    int oh = 0, om = 0;
    if (!r.twoDigits(oh)) return false;
    r.field(om);
    if (oh > 23 || om > 59) return false;
    f.zoned = true;
    f.offsetSeconds = sign * (oh * 3600 + om * 60);
  } else {
    r.seek(zoneAt);
  }
  return r.atEnd();
}

// The instants a DateTime holds: 100,000,000 days either side of the epoch (what the service's
// own date type can hold); everything within stays far from the limits of the microsecond count.
constexpr std::int64_t kMaxAbsSeconds = 100000000LL * 86400;

}  // namespace

std::optional<DateTime> DateTime::parseIso(std::string_view text) {
  IsoFields f;
  const std::size_t timeAt = text.find_first_of("T ");
  if (!readDate(text.substr(0, timeAt), f)) return std::nullopt;
  if (timeAt != std::string_view::npos) {
    IsoReader r(text.substr(timeAt + 1));
    if (!readTime(r, f)) return std::nullopt;
  }
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month) || f.hour > 23 ||
      f.minute > 59 || f.second > 59)
    return std::nullopt;
  if (f.zoned) {
    const std::int64_t secs = daysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 + f.second -
                              f.offsetSeconds;
    if (secs > kMaxAbsSeconds || secs < -kMaxAbsSeconds) return std::nullopt;
    return fromEpochMicros(secs * kMicrosPerSec + f.micro, true);
  }
  GDateTime* g = g_date_time_new_local(f.year, f.month, f.day, f.hour, f.minute, f.second);
  if (!g) return std::nullopt;
  std::int64_t secs = g_date_time_to_unix(g);
  g_date_time_unref(g);
  return fromEpochMicros(secs * kMicrosPerSec + f.micro, false);
}

}  // namespace td::api
