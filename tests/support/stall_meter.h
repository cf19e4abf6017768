#pragma once
// The longest time the GLib main loop went without answering: a high-priority timer asks every
// millisecond, and each call notes how much later than asked it came. A long handler, layout or
// draw shows as one late call.
#include <glib.h>

#include <chrono>

namespace td::test {

class StallMeter {
public:
  StallMeter();
  ~StallMeter();
  StallMeter(const StallMeter&) = delete;
  StallMeter& operator=(const StallMeter&) = delete;

  // Forgets what was measured so far.
  void reset();
  // The longest stall since the start or the last reset, up to now.
  std::chrono::microseconds longest() const;
  // The most CPU time the main thread spent between two answers: the program's own part of a
  // stall, which on a loaded machine also holds the time it waited for a core.
  std::chrono::microseconds longestCpu() const;
  // How many times the loop answered.
  long answers() const { return answers_; }

private:
  static gboolean tick(gpointer self);

  guint source_ = 0;
  gint64 last_ = 0;
  gint64 longest_ = 0;
  gint64 lastCpu_ = 0;
  gint64 longestCpu_ = 0;
  long answers_ = 0;
};

}  // namespace td::test
