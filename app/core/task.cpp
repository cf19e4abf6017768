/*
 * Lets a task run with nobody awaiting it: spawn() moves it into a detached coroutine, whose frame
 * holds the task and the prefix until the task ends, and the catch branches turn a failure into a
 * log line.
 */
#include "core/task.h"

#include "core/log.h"

namespace td {
namespace {

// A coroutine that nobody awaits: it frees itself when it ends.
struct Detached {
  struct promise_type {
    Detached get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept {}
  };
};

Detached runDetached(Task<void> task, std::string prefix) {
  try {
    co_await task;
  } catch (const std::exception& e) {
    logLine(prefix, std::string("failed: ") + e.what());
  } catch (...) {
    logLine(prefix, "failed: unknown error");
  }
}

}  // namespace

void spawn(Task<void> task, std::string prefix) { runDetached(std::move(task), std::move(prefix)); }

}  // namespace td
