#pragma once
// Task<T>: a coroutine on the GLib main loop. It starts eagerly (runs synchronously up to its first
// suspension), is resumed only from main-context callbacks, and carries failures as exceptions
// through co_await. A Task is awaited at most once; share a result through a Completer/Future.
//
// The coroutine frame owns itself and is freed when the body ends, so a Task may be dropped before it
// finishes (its result is then discarded). Use spawn() for work "without waiting": it logs failures.
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace td {

namespace detail {

template <typename T>
struct TaskState {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  std::coroutine_handle<> continuation;
};

template <>
struct TaskState<void> {
  std::exception_ptr error;
  bool done = false;
  std::coroutine_handle<> continuation;
};

template <typename Promise>
struct FinalAwaiter {
  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> h) noexcept {
    // Take what we need off the frame before freeing it.
    auto state = std::move(h.promise().state);
    state->done = true;
    auto next = std::exchange(state->continuation, nullptr);
    h.destroy();
    if (next) return next;
    return std::noop_coroutine();
  }
  void await_resume() const noexcept {}
};

template <typename T>
struct PromiseBase {
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
  std::suspend_never initial_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { state->error = std::current_exception(); }
};

}  // namespace detail

template <typename T = void>
class [[nodiscard]] Task {
public:
  struct promise_type : detail::PromiseBase<T> {
    Task get_return_object() { return Task(this->state); }
    detail::FinalAwaiter<promise_type> final_suspend() noexcept { return {}; }
    template <typename U>
    void return_value(U&& v) {
      this->state->value.emplace(std::forward<U>(v));
    }
  };

  Task() = default;
  Task(Task&&) noexcept = default;
  Task& operator=(Task&&) noexcept = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  bool valid() const noexcept { return state_ != nullptr; }
  bool done() const noexcept { return state_ && state_->done; }

  bool await_ready() const noexcept { return state_->done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { state_->continuation = h; }
  T await_resume() {
    auto st = std::move(state_);
    if (st->error) std::rethrow_exception(st->error);
    return std::move(*st->value);
  }

  // For code outside coroutines (tests): the result once done.
  T result() {
    if (state_->error) std::rethrow_exception(state_->error);
    return std::move(*state_->value);
  }
  std::exception_ptr error() const { return state_ ? state_->error : nullptr; }

private:
  explicit Task(std::shared_ptr<detail::TaskState<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::TaskState<T>> state_;
};

template <>
class [[nodiscard]] Task<void> {
public:
  struct promise_type : detail::PromiseBase<void> {
    Task get_return_object() { return Task(this->state); }
    detail::FinalAwaiter<promise_type> final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
  };

  Task() = default;
  Task(Task&&) noexcept = default;
  Task& operator=(Task&&) noexcept = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  bool valid() const noexcept { return state_ != nullptr; }
  bool done() const noexcept { return state_ && state_->done; }

  bool await_ready() const noexcept { return state_->done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { state_->continuation = h; }
  void await_resume() {
    auto st = std::move(state_);
    if (st->error) std::rethrow_exception(st->error);
  }

  void result() {
    if (state_->error) std::rethrow_exception(state_->error);
  }
  std::exception_ptr error() const { return state_ ? state_->error : nullptr; }

private:
  explicit Task(std::shared_ptr<detail::TaskState<void>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::TaskState<void>> state_;
};

// Starts `task` "without waiting": every failure is caught and logged under `prefix`, since an
// exception escaping a GLib callback would end the process.
void spawn(Task<void> task, std::string prefix = "[task]");

template <typename T>
void spawn(Task<T> task, std::string prefix = "[task]") {
  spawn([](Task<T> t) -> Task<void> { (void)co_await t; }(std::move(task)), std::move(prefix));
}

}  // namespace td
