#pragma once
// Work that must not hold the UI thread (decoding, parsing large answers, disk I/O): run on a small
// pool of worker threads, the result (or failure) handed back on the main context. `fn` touches no
// widget and no gtkmm wrapper. Here in core so that the service client, below the kit, can use it.
#include <glib.h>

#include <exception>
#include <functional>
#include <memory>

#include "core/completer.h"
#include "core/scheduler.h"
#include "core/task.h"

namespace td {

// Runs `job` on one of a few shared worker threads.
void runOnWorker(std::function<void()> job);
// A pool of `threads` threads that runs such jobs (a job's failure is logged), for work that needs
// an order of its own.
GThreadPool* newWorkerPool(int threads);

// The result is moved, never copied, from the worker to the awaiting coroutine (a list of 100,000
// rows must not be copied, nor freed, on the UI thread); `fn` itself, and what it holds, is released
// on the worker, once the result is on its way (freeing a large answer's body takes a while).
template <typename T>
Task<T> runOffMain(std::function<T()> fn) {
  Completer<std::shared_ptr<T>> done;
  runOnWorker([fn = std::move(fn), done]() mutable {
    try {
      auto v = std::make_shared<T>(fn());
      postToMain([done, v = std::move(v)]() mutable { done.complete(std::move(v)); });
    } catch (...) {
      postToMain([done, e = std::current_exception()]() mutable { done.completeError(e); });
    }
    fn = nullptr;
  });
  std::shared_ptr<T> v = co_await done.future();
  co_return std::move(*v);
}

}  // namespace td
