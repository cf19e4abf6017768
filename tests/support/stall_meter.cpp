/*
 * A repeating GLib timeout calls tick, and each call compares the wall clock and the thread's CPU
 * clock with the readings the previous call left. The CPU clock counts the calling thread alone,
 * so the meter is built, reset and read on the thread that runs the loop.
 */
#include "support/stall_meter.h"

#include <time.h>

#include <algorithm>

namespace td::test {

namespace {
constexpr gint64 kIntervalUs = 1000;

gint64 threadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<gint64>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}
}  // namespace

StallMeter::StallMeter() {
  last_ = g_get_monotonic_time();
  lastCpu_ = threadCpuUs();
  source_ = g_timeout_add_full(G_PRIORITY_HIGH, kIntervalUs / 1000, &StallMeter::tick, this, nullptr);
}

// The source holds a bare pointer to this object, so it must not outlive it.
StallMeter::~StallMeter() { g_source_remove(source_); }

void StallMeter::reset() {
  last_ = g_get_monotonic_time();
  lastCpu_ = threadCpuUs();
  longest_ = 0;
  longestCpu_ = 0;
  answers_ = 0;
}

gboolean StallMeter::tick(gpointer self) {
  auto* m = static_cast<StallMeter*>(self);
  const gint64 now = g_get_monotonic_time();
  // A call 5000 us after the last one records 4000: the interval itself is no stall.
  m->longest_ = std::max(m->longest_, now - m->last_ - kIntervalUs);
  m->last_ = now;
  const gint64 cpu = threadCpuUs();
  m->longestCpu_ = std::max(m->longestCpu_, cpu - m->lastCpu_);
  m->lastCpu_ = cpu;
  ++m->answers_;
  return G_SOURCE_CONTINUE;
}

std::chrono::microseconds StallMeter::longestCpu() const {
  return std::chrono::microseconds(std::max(longestCpu_, threadCpuUs() - lastCpu_));
}

std::chrono::microseconds StallMeter::longest() const {
  // A stall still under way counts too.
  const gint64 pending = g_get_monotonic_time() - last_ - kIntervalUs;
  return std::chrono::microseconds(std::max({longest_, pending, gint64{0}}));
}

}  // namespace td::test
