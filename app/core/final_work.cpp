/*
 * Keeps the application held while registered work runs, and wakes those waiting for the last of
 * it to end. Each work has an entry under its own id, removed by finish, which is reached from
 * watch when the work ends or from the timer at the limit, whichever comes first.
 */
#include "core/final_work.h"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <vector>

#include "core/completer.h"
#include "core/log.h"

namespace td {

namespace {

struct Entry {
  std::function<void()> onLimit;
  std::unique_ptr<Timer> limit;
  GApplication* held = nullptr;
};

struct Registry {
  std::uint64_t next = 1;
  std::map<std::uint64_t, Entry> running;
  std::vector<Completer<>> waiters;
};

Registry& registry() {
  static Registry r;
  return r;
}

void finish(std::uint64_t id) {
  auto& r = registry();
  auto it = r.running.find(id);
  // The work and its timer can both get here; the later one finds no entry, so the application is
  // released once.
  if (it == r.running.end()) return;
  Entry e = std::move(it->second);
  r.running.erase(it);
  e.limit.reset();
  if (e.held) {
    g_application_release(e.held);
    g_object_unref(e.held);
  }
  if (r.running.empty()) {
    // Completing resumes waiters synchronously, and they may register again, so the list is
    // emptied before the loop.
    auto waiters = std::move(r.waiters);
    for (auto& w : waiters) w.complete();
  }
}

Task<void> watch(Task<void> work, std::uint64_t id, std::string prefix) {
  try {
    co_await work;
  } catch (const std::exception& e) {
    logLine(prefix, e.what());
  }
  finish(id);
}

}  // namespace

void runAsFinalWork(Task<void> work, std::string prefix, std::function<void()> onLimit) {
  auto& r = registry();
  const auto id = r.next++;
  Entry& e = r.running[id];
  e.onLimit = std::move(onLimit);
  if (GApplication* app = g_application_get_default()) {
    e.held = G_APPLICATION(g_object_ref(app));
    g_application_hold(app);
  }
  e.limit = std::make_unique<Timer>(kFinalWorkLimit, [id, prefix] {
    auto& reg = registry();
    auto it = reg.running.find(id);
    if (it == reg.running.end()) return;
    logLine(prefix,
            "tidak selesai dalam " + std::to_string(kFinalWorkLimit.count() / 1000) + " dtk: tidak ditunggu lagi");
    // The callback may change the registry, so `it` is not used after it; finish looks the id up
    // afresh.
    if (auto onLimit = std::move(it->second.onLimit)) {
      try {
        onLimit();
      } catch (const std::exception& ex) {
        logLine(prefix, ex.what());
      }
    }
    finish(id);
  });
  // Started last, so that work ending at once already finds its entry to finish.
  spawn(watch(std::move(work), id, prefix), prefix);
}

std::size_t finalWorkPending() { return registry().running.size(); }

Task<void> finalWorkDone() {
  auto& r = registry();
  if (r.running.empty()) co_return;
  Completer<> done;
  r.waiters.push_back(done);
  auto future = done.future();
  co_await future;
}

}  // namespace td
