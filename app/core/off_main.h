#pragma once
// Work that must not hold the UI thread (decoding, parsing large answers, disk I/O): run on a small
// pool of worker threads, the result (or failure) handed back on the main context. `fn` touches no
// widget and no gtkmm wrapper. Here in core so that the service client, below the kit, can use it.
#include <glib.h>

#include <exception>
#include <functional>

#include "core/completer.h"
#include "core/scheduler.h"
#include "core/task.h"

namespace td {

// Runs `job` on one of a few shared worker threads.
void runOnWorker(std::function<void()> job);
// A pool of `threads` threads that runs such jobs (a job's failure is logged), for work that needs
// an order of its own.
GThreadPool* newWorkerPool(int threads);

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

}  // namespace td
