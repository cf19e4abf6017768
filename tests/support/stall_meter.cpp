#include "support/stall_meter.h"

#include <algorithm>

namespace td::test {

namespace {
constexpr gint64 kIntervalUs = 1000;
}

StallMeter::StallMeter() {
  last_ = g_get_monotonic_time();
  source_ = g_timeout_add_full(G_PRIORITY_HIGH, kIntervalUs / 1000, &StallMeter::tick, this, nullptr);
}

StallMeter::~StallMeter() { g_source_remove(source_); }

void StallMeter::reset() {
  last_ = g_get_monotonic_time();
  longest_ = 0;
  answers_ = 0;
}

gboolean StallMeter::tick(gpointer self) {
  auto* m = static_cast<StallMeter*>(self);
  const gint64 now = g_get_monotonic_time();
  m->longest_ = std::max(m->longest_, now - m->last_ - kIntervalUs);
  m->last_ = now;
  ++m->answers_;
  return G_SOURCE_CONTINUE;
}

std::chrono::microseconds StallMeter::longest() const {
  // A stall still under way counts too.
  const gint64 pending = g_get_monotonic_time() - last_ - kIntervalUs;
  return std::chrono::microseconds(std::max({longest_, pending, gint64{0}}));
}

}  // namespace td::test
