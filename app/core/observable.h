#pragma once
// A value that notifies its listeners, synchronously, when it changes to a different value.
#include <functional>
#include <memory>
#include <vector>

#include "core/stream.h"

namespace td {

template <typename T>
class Observable {
  struct Listener {
    std::function<void(const T&)> fn;
    bool active = true;
  };

public:
  explicit Observable(T initial = T{}) : value_(std::move(initial)) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& get() const { return value_; }
  const T& operator()() const { return value_; }

  void set(T v) {
    if (v == value_) return;
    value_ = std::move(v);
    notify();
  }
  // Notifies even without a change (a counter that is "bumped" to the same value never happens;
  // this is for values compared by identity).
  void notify() {
    auto ls = *listeners_;
    for (auto& l : ls)
      if (l->active) l->fn(value_);
  }

  Subscription listen(std::function<void(const T&)> fn) {
    auto l = std::make_shared<Listener>(Listener{std::move(fn)});
    listeners_->push_back(l);
    std::weak_ptr<std::vector<std::shared_ptr<Listener>>> weak = listeners_;
    return Subscription([l, weak] {
      l->active = false;
      if (auto v = weak.lock()) std::erase(*v, l);
    });
  }
  std::size_t listenerCount() const { return listeners_->size(); }

private:
  T value_;
  std::shared_ptr<std::vector<std::shared_ptr<Listener>>> listeners_ =
      std::make_shared<std::vector<std::shared_ptr<Listener>>>();
};

}  // namespace td
