#pragma once
// Awaiting a task for its outcome instead of its exception, so that what follows a failure (a
// liveness check, a busy flag cleared) reads in order after the await.
#include <exception>
#include <optional>

#include "core/task.h"

namespace td {

// Runs a task to its end: its failure, or null on success (a value it gives is dropped).
template <typename T>
Task<std::exception_ptr> attempt(Task<T> task) {
  std::exception_ptr failure;
  try {
    (void)co_await task;
  } catch (...) {
    failure = std::current_exception();
  }
  co_return failure;
}

// The same, keeping the task's value in `result` on success. `result` must outlive the await.
template <typename T>
Task<std::exception_ptr> attempt(Task<T> task, std::optional<T>& result) {
  std::exception_ptr failure;
  try {
    result = co_await task;
  } catch (...) {
    failure = std::current_exception();
  }
  co_return failure;
}

}  // namespace td
