/*
 * Runs callbacks later, on the default GLib main context or in virtual time. scheduler() picks the
 * installed Scheduler or the GLib one, and a Timer remembers which one it started on, so its
 * cancel reaches that one even after a swap. The post functions and IdleAwaiter go straight to
 * GLib sources, so advancing a FakeScheduler does not run them.
 */
#include "core/scheduler.h"

#include <glib.h>

#include <atomic>
#include <unordered_map>

namespace td {
namespace {

struct GlibTimer {
  std::function<void()> fn;
};

class GlibScheduler : public Scheduler {
public:
  TimePoint now() const override { return TimePoint(std::chrono::microseconds(g_get_monotonic_time())); }
  TimerId schedule(Millis delay, std::function<void()> fn) override {
    auto* t = new GlibTimer{std::move(fn)};
    // A negative delay counts as zero; cast straight to guint, -1 would become a wait of about 49
    // days.
    auto ms = delay.count() < 0 ? 0 : delay.count();
    // The destroy notify frees the GlibTimer however the source ends, fired or cancelled, so
    // neither fire() nor cancel() deletes it.
    guint id = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), &GlibScheduler::fire, t,
                                  [](gpointer p) { delete static_cast<GlibTimer*>(p); });
    return id;
  }
  void cancel(TimerId id) override {
    if (id) g_source_remove(static_cast<guint>(id));
  }

private:
  static gboolean fire(gpointer p) {
    auto fn = std::move(static_cast<GlibTimer*>(p)->fn);
    // The source is removed on return; fn may schedule again.
    if (fn) fn();
    return G_SOURCE_REMOVE;
  }
};

GlibScheduler& glibScheduler() {
  static GlibScheduler s;
  return s;
}
Scheduler* current = nullptr;
std::function<std::int64_t()> epochSource;

}  // namespace

Scheduler& scheduler() { return current ? *current : glibScheduler(); }
void setScheduler(Scheduler* s) { current = s; }

std::int64_t epochMillis() {
  if (epochSource) return epochSource();
  return g_get_real_time() / 1000;
}
void setEpochMillisSource(std::function<std::int64_t()> source) { epochSource = std::move(source); }

Scheduler::TimerId FakeScheduler::schedule(Millis delay, std::function<void()> fn) {
  TimerId id = next_++;
  // The id breaks ties, so timers due at the same instant fire in the order they were scheduled.
  timers_.emplace(Key{now_ + (delay.count() < 0 ? Millis(0) : delay), id}, std::move(fn));
  return id;
}

void FakeScheduler::cancel(TimerId id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first.id == id) {
      timers_.erase(it);
      return;
    }
  }
}

void FakeScheduler::advance(Millis d) {
  TimePoint end = now_ + d;
  // The earliest entry is read afresh each round, so timers added by callbacks count too: from 0,
  // advance(100) fires one due at 30, and one which that callback schedules 50 later fires at 80.
  while (!timers_.empty() && timers_.begin()->first.due <= end) {
    auto it = timers_.begin();
    now_ = it->first.due;
    auto fn = std::move(it->second);
    // Erased before the call, so fn may schedule or cancel timers without disturbing this
    // iterator.
    timers_.erase(it);
    fn();
  }
  now_ = end;
}

void Timer::start(Millis delay, std::function<void()> fn) {
  cancel();
  owner_ = &scheduler();
  alive_ = std::make_shared<bool>(true);
  std::weak_ptr<bool> weak = alive_;
  id_ = owner_->schedule(delay, [weak, fn = std::move(fn)] {
    auto a = weak.lock();
    if (!a || !*a) return;
    *a = false;
    fn();
  });
}

void Timer::cancel() {
  // The callback clears the flag before running fn, so a cancel from inside fn or later skips the
  // owner; GLib complains when asked to remove a source that is gone.
  if (alive_ && *alive_ && owner_) {
    *alive_ = false;
    owner_->cancel(id_);
  }
  alive_.reset();
  owner_ = nullptr;
  id_ = 0;
}

namespace {
struct IdleFn {
  std::function<void()> fn;
};
gboolean runIdle(gpointer p) {
  auto* f = static_cast<IdleFn*>(p);
  if (f->fn) f->fn();
  return G_SOURCE_REMOVE;
}
void freeIdle(gpointer p) { delete static_cast<IdleFn*>(p); }
}  // namespace

void postIdle(std::function<void()> fn) {
  // Sources of equal priority run in the order they were added, which Stream's delivery depends
  // on.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, runIdle, new IdleFn{std::move(fn)}, freeIdle);
}

// Always through a source on the default context: g_main_context_invoke runs the function on the
// calling thread whenever that thread can acquire the context (a test iterating the loop by hand
// releases it between iterations).
void postToMain(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, runIdle, new IdleFn{std::move(fn)}, freeIdle);
}

void IdleAwaiter::await_suspend(std::coroutine_handle<> h) {
  // Default priority so that idle resumption is not starved by redraws.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        std::coroutine_handle<>::from_address(p).resume();
        return G_SOURCE_REMOVE;
      },
      h.address(), nullptr);
}

}  // namespace td
