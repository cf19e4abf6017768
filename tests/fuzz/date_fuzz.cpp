// ISO-8601 dates as the service writes them: any text parses in one pass or gives nothing, and a
// parsed instant survives every conversion (UBSan checks the arithmetic).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/date_time.h"

using td::api::DateTime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto t = DateTime::parseIso(text);
  if (!t) return 0;
  (void)t->epochMillis();
  (void)t->weekday();
  (void)t->dateText();
  const DateTime utc = t->toUtc();
  const DateTime local = t->toLocal();
  // The same instant in either zone, and a UTC value read back from its own fields.
  if (utc.epochMicros() != local.epochMicros()) std::abort();
  const DateTime again = DateTime::fromEpochMicros(utc.epochMicros(), true);
  if (again.year() != utc.year() || again.month() != utc.month() || again.day() != utc.day() ||
      again.hour() != utc.hour() || again.microsecond() != utc.microsecond())
    std::abort();
  (void)(utc - local);
  return 0;
}
