#pragma once
// Broadcast stream: a subscriber sees only the events added after it subscribed; delivery happens on
// idle, in order; close() happens once and is delivered after the events before it. Subscriptions
// are RAII: destroying (or cancel()ing) one stops delivery at once, also of events already queued.
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#include "core/scheduler.h"

namespace td {

class Subscription {
public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~Subscription() { cancel(); }
  Subscription(Subscription&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = nullptr; }
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      cancel();
      cancel_ = std::move(o.cancel_);
      o.cancel_ = nullptr;
    }
    return *this;
  }
  void cancel() {
    if (auto c = std::move(cancel_)) {
      cancel_ = nullptr;
      c();
    }
  }
  bool active() const { return static_cast<bool>(cancel_); }

private:
  std::function<void()> cancel_;
};

template <typename T>
class Stream {
  struct Listener {
    std::function<void(const T&)> onData;
    std::function<void()> onDone;
    bool active = true;
  };
  struct Core {
    std::vector<std::shared_ptr<Listener>> listeners;
    bool closed = false;
  };

public:
  Stream() : core_(std::make_shared<Core>()) {}

  Subscription listen(std::function<void(const T&)> onData, std::function<void()> onDone = {}) {
    auto l = std::make_shared<Listener>(Listener{std::move(onData), std::move(onDone)});
    if (core_->closed) {
      // A late subscriber of a closed stream gets done on idle.
      postIdle([l] {
        if (l->active && l->onDone) l->onDone();
      });
      return Subscription([l] { l->active = false; });
    }
    core_->listeners.push_back(l);
    std::weak_ptr<Core> weakCore = core_;
    return Subscription([l, weakCore] {
      l->active = false;
      if (auto c = weakCore.lock()) std::erase(c->listeners, l);
    });
  }

  void add(T value) {
    if (core_->closed) return;
    auto v = std::make_shared<T>(std::move(value));
    for (auto& l : core_->listeners) {
      std::weak_ptr<Listener> weak = l;
      postIdle([weak, v] {
        auto ls = weak.lock();
        if (ls && ls->active && ls->onData) ls->onData(*v);
      });
    }
  }

  void close() {
    if (core_->closed) return;
    core_->closed = true;
    auto ls = std::move(core_->listeners);
    for (auto& l : ls) {
      postIdle([l] {
        if (l->active && l->onDone) {
          l->active = false;
          l->onDone();
        }
      });
    }
  }

  // co_await s.delivered(): resumes after everything added so far has been delivered (delivery is
  // first in, first out on the idle queue), so a subscription cancelled then loses nothing added
  // before the call.
  struct DeliveredAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
      postIdle([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
  };
  DeliveredAwaiter delivered() const { return {}; }

  bool isClosed() const { return core_->closed; }
  bool hasListener() const { return !core_->listeners.empty(); }

private:
  std::shared_ptr<Core> core_;
};

}  // namespace td
