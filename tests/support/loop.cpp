/*
 * Each function polls the default main context without blocking; the timed ones sleep briefly when
 * nothing was ready.
 */
#include "support/loop.h"

#include <stdexcept>

namespace td::test {

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // GLib's monotonic clock counts microseconds: a limit of 20 s is 20000 ms, so 20000000 here.
  gint64 end = g_get_monotonic_time() + limit.count() * 1000;
  while (!done()) {
    if (g_get_monotonic_time() >= end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
  }
  return true;
}

bool runUntilIdle(const std::function<bool()>& done, std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  const gint64 start = g_get_monotonic_time();
  gint64 idleSince = start;
  while (!done()) {
    const gint64 now = g_get_monotonic_time();
    if (g_main_context_iteration(nullptr, FALSE)) {
      // Work done restarts the quiet period, so slow chains of callbacks aren't cut short between
      // steps.
      idleSince = now;
    } else if (now - idleSince >= quiet.count() * 1000 || now - start >= limit.count() * 1000) {
      return false;
    } else {
      g_usleep(200);
    }
  }
  return true;
}

void runFor(std::chrono::milliseconds d) {
  gint64 end = g_get_monotonic_time() + d.count() * 1000;
  while (g_get_monotonic_time() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
  }
}

void drain() {
  // The cap ends the loop even when a source is always ready again.
  for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

}  // namespace td::test
