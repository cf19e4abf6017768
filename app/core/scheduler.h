#pragma once
// The clock and timers every time limit and back-off goes through, so tests can run them in
// virtual time. The default scheduler uses the GLib main loop's monotonic clock.
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace td {

using Millis = std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

class Scheduler {
public:
  using TimerId = std::uint64_t;
  virtual ~Scheduler() = default;
  virtual TimePoint now() const = 0;
  // Runs `fn` once on the main context after `delay`; returns an id for cancel().
  virtual TimerId schedule(Millis delay, std::function<void()> fn) = 0;
  virtual void cancel(TimerId id) = 0;
};

// The process's scheduler (a GLib one unless a test installs another).
Scheduler& scheduler();
// Installs `s` (nullptr restores the GLib scheduler). The caller keeps `s` alive while installed.
void setScheduler(Scheduler* s);

// Wall-clock milliseconds since the epoch; tests may replace it.
std::int64_t epochMillis();
void setEpochMillisSource(std::function<std::int64_t()> source);

// Virtual time for tests: timers fire only inside advance().
class FakeScheduler : public Scheduler {
public:
  TimePoint now() const override { return now_; }
  TimerId schedule(Millis delay, std::function<void()> fn) override;
  void cancel(TimerId id) override;
  // Moves time forward by `d`, firing every timer that falls due on the way, in order.
  void advance(Millis d);
  std::size_t pending() const { return timers_.size(); }

private:
  struct Key {
    TimePoint due;
    TimerId id;
    bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
  };
  TimePoint now_{};
  TimerId next_ = 1;
  std::map<Key, std::function<void()>> timers_;
};

// RAII timer on the process scheduler: cancelled when destroyed or reset.
class Timer {
public:
  Timer() = default;
  Timer(Millis delay, std::function<void()> fn) { start(delay, std::move(fn)); }
  ~Timer() { cancel(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  void start(Millis delay, std::function<void()> fn);
  void cancel();
  bool active() const { return alive_ && *alive_; }

private:
  Scheduler* owner_ = nullptr;
  Scheduler::TimerId id_ = 0;
  std::shared_ptr<bool> alive_;
};

// co_await sleepFor(ms): resumes on the main context after the delay (on the process scheduler).
struct SleepAwaiter {
  Millis delay;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    scheduler().schedule(delay, [h] { h.resume(); });
  }
  void await_resume() const noexcept {}
};
inline SleepAwaiter sleepFor(Millis d) { return {d}; }

// co_await nextIdle(): resumes from a GLib idle callback.
struct IdleAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() const noexcept {}
};
inline IdleAwaiter nextIdle() { return {}; }

// Runs `fn` from an idle callback of the default main context.
void postIdle(std::function<void()> fn);
// Runs `fn` on the main context from any thread.
void postToMain(std::function<void()> fn);

}  // namespace td
