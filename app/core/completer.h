#pragma once
// Completer<T> / Future<T>: a result that several coroutines can await. Completing resumes the
// waiters in the order they started waiting, synchronously from the completing callback.
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "core/errors.h"
#include "core/scheduler.h"
#include "core/task.h"

namespace td {

namespace detail {
template <typename T>
struct SharedState {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  std::vector<std::coroutine_handle<>> waiters;
  void finish() {
    done = true;
    auto w = std::move(waiters);
    for (auto h : w) h.resume();
  }
};
template <>
struct SharedState<void> {
  std::exception_ptr error;
  bool done = false;
  std::vector<std::coroutine_handle<>> waiters;
  void finish() {
    done = true;
    auto w = std::move(waiters);
    for (auto h : w) h.resume();
  }
};
}  // namespace detail

template <typename T = void>
class Future {
public:
  Future() = default;
  explicit Future(std::shared_ptr<detail::SharedState<T>> s) : s_(std::move(s)) {}
  bool valid() const { return s_ != nullptr; }
  bool done() const { return s_ && s_->done; }
  bool await_ready() const noexcept { return s_->done; }
  void await_suspend(std::coroutine_handle<> h) { s_->waiters.push_back(h); }
  decltype(auto) await_resume() const {
    if (s_->error) std::rethrow_exception(s_->error);
    if constexpr (!std::is_void_v<T>) return T(*s_->value);
  }
  std::exception_ptr error() const { return s_ ? s_->error : nullptr; }

private:
  std::shared_ptr<detail::SharedState<T>> s_;
};

template <typename T = void>
class Completer {
public:
  Completer() : s_(std::make_shared<detail::SharedState<T>>()) {}
  Future<T> future() const { return Future<T>(s_); }
  bool isCompleted() const { return s_->done; }
  template <typename U = T>
  requires(!std::is_void_v<U>) void complete(U v) {
    if (s_->done) return;
    s_->value.emplace(std::move(v));
    s_->finish();
  }
  void complete() requires std::is_void_v<T> {
    if (s_->done) return;
    s_->finish();
  }
  void completeError(std::exception_ptr e) {
    if (s_->done) return;
    s_->error = std::move(e);
    s_->finish();
  }
  template <typename E>
  void completeError(E e) {
    completeError(std::make_exception_ptr(std::move(e)));
  }

private:
  std::shared_ptr<detail::SharedState<T>> s_;
};

// Runs `task` and gives its result as a shareable Future.
template <typename T>
Future<T> share(Task<T> task) {
  Completer<T> c;
  spawn(
      [](Task<T> t, Completer<T> c) -> Task<void> {
        try {
          if constexpr (std::is_void_v<T>) {
            co_await t;
            c.complete();
          } else {
            c.complete(co_await t);
          }
        } catch (...) {
          c.completeError(std::current_exception());
        }
      }(std::move(task), c),
      "[future]");
  return c.future();
}

// Awaits `task` for at most `limit`; past that fails with TimeoutException (the task goes on and its
// result is dropped, as a time limit does not stop the work it waits for).
template <typename T>
Task<T> withTimeout(Task<T> task, Millis limit, std::string message = "Future not completed") {
  Completer<T> c;
  Timer timer(limit, [c, limit, message]() mutable { c.completeError(TimeoutException(limit.count(), message)); });
  spawn(
      [](Task<T> t, Completer<T> c) -> Task<void> {
        try {
          if constexpr (std::is_void_v<T>) {
            co_await t;
            c.complete();
          } else {
            c.complete(co_await t);
          }
        } catch (...) {
          c.completeError(std::current_exception());
        }
      }(std::move(task), c),
      "[timeout]");
  if constexpr (std::is_void_v<T>) {
    co_await c.future();
  } else {
    co_return co_await c.future();
  }
}

}  // namespace td
