#pragma once
// Running the GLib main loop from tests.
#include <glib.h>

#include <chrono>
#include <functional>

#include "core/task.h"

namespace td::test {

// Iterates the default main context until `done()` holds or `limit` passes; true when it held.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Iterates until `done()` holds (true), or the context has had nothing to do for `quiet`, or
// `limit` passes (false). For tests that move a fake clock: only once what is under way has settled.
bool runUntilIdle(const std::function<bool()>& done, std::chrono::milliseconds quiet = std::chrono::milliseconds(5),
                  std::chrono::milliseconds limit = std::chrono::seconds(2));

// For a task that reads the whole Mushaf's pages or references: minutes under the sanitizers on a
// busy machine, where a lost answer still fails.
inline constexpr std::chrono::milliseconds kLongTask = std::chrono::seconds(120);

// Runs the loop until the task ends (or `limit`), then returns its result or throws its failure.
template <typename T>
T await(Task<T>& task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  runUntil([&] { return task.done(); }, limit);
  if (!task.done()) throw std::runtime_error("task did not finish in time");
  return task.result();
}
template <typename T>
T await(Task<T>&& task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  return await(task, limit);
}

// Iterates the loop for `d` of real time.
void runFor(std::chrono::milliseconds d);
// Runs every pending idle/ready source without blocking.
void drain();

}  // namespace td::test
