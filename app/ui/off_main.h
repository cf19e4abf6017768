#pragma once
// Work that must not hold the UI thread (decoding, disk I/O): run on a small pool of worker
// threads, the result (or failure) handed back on the main context. `fn` touches no widget and no
// gtkmm wrapper.
#include <exception>
#include <functional>

#include "core/completer.h"
#include "core/scheduler.h"
#include "core/task.h"

namespace td::ui {

// Runs `job` on one of a few shared worker threads.
void runOnWorker(std::function<void()> job);
// Runs `job` on the one thread that writes the picture cache, after the jobs queued before it.
void runOnCacheWriter(std::function<void()> job);

template <typename T>
Task<T> runOffMain(std::function<T()> fn) {
  Completer<T> done;
  runOnWorker([fn = std::move(fn), done]() mutable {
    try {
      postToMain([done, v = fn()]() mutable { done.complete(std::move(v)); });
    } catch (...) {
      postToMain([done, e = std::current_exception()]() mutable { done.completeError(e); });
    }
  });
  co_return co_await done.future();
}

}  // namespace td::ui
