#pragma once
// Work that must not hold the UI thread (decoding, disk I/O): run on a thread of its own, the
// result (or failure) handed back on the main context. `fn` touches no widget and no gtkmm wrapper.
#include <exception>
#include <functional>
#include <thread>

#include "core/completer.h"
#include "core/scheduler.h"
#include "core/task.h"

namespace td::ui {

template <typename T>
Task<T> runOffMain(std::function<T()> fn) {
  Completer<T> done;
  std::thread([fn = std::move(fn), done]() mutable {
    try {
      postToMain([done, v = fn()]() mutable { done.complete(std::move(v)); });
    } catch (...) {
      postToMain([done, e = std::current_exception()]() mutable { done.completeError(e); });
    }
  }).detach();
  co_return co_await done.future();
}

}  // namespace td::ui
