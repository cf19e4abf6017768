/*
 * Turns failures into the text that logs and screens use, and recognises the failure that ends a
 * session. A stored exception can be examined only by rethrowing it and catching by type, so the
 * exception_ptr functions do that.
 */
#include "core/errors.h"

#include <cstdio>

namespace td {

namespace {
// Splits the milliseconds by division and remainder: 3723045 gives 1 h, 2 min, 3 s and 45000 µs,
// so "1:02:03.045000".
std::string durationText(long long millis) {
  long long h = millis / 3600000, m = (millis / 60000) % 60, s = (millis / 1000) % 60, us = (millis % 1000) * 1000;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%06lld", h, m, s, us);
  return buf;
}
}  // namespace

TimeoutException::TimeoutException(long long millis, const std::string& message)
    : Failure("TimeoutException after " + durationText(millis) + ": " + message) {}

bool isUnauthorized(const std::exception& e) noexcept { return dynamic_cast<const Unauthorized*>(&e) != nullptr; }

bool isUnauthorized(const std::exception_ptr& e) noexcept {
  // Rethrowing a null pointer is undefined, so it is answered first.
  if (!e) return false;
  try {
    std::rethrow_exception(e);
  } catch (const Unauthorized&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string errorText(const std::exception_ptr& e) {
  if (!e) return "";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "Unknown error";
  }
}

std::string stripExceptionPrefix(const std::string& text) {
  static const std::string prefix = "Exception: ";
  // Matches at position 0 only; the words further inside a message stay.
  if (text.rfind(prefix, 0) == 0) return text.substr(prefix.size());
  return text;
}

std::string shownText(const std::exception_ptr& e) { return stripExceptionPrefix(errorText(e)); }

}  // namespace td
