#pragma once
// A screen's continuations hold a weak token; once the owner is disposed they change nothing.
#include <memory>

namespace td {

class LiveToken {
public:
  LiveToken() : alive_(std::make_shared<bool>(true)) {}
  ~LiveToken() { *alive_ = false; }
  LiveToken(const LiveToken&) = delete;
  LiveToken& operator=(const LiveToken&) = delete;
  void kill() { *alive_ = false; }
  bool alive() const { return *alive_; }

  class Weak {
  public:
    Weak() = default;
    explicit Weak(std::shared_ptr<bool> a) : alive_(std::move(a)) {}
    bool alive() const { return alive_ && *alive_; }
    explicit operator bool() const { return alive(); }

  private:
    std::shared_ptr<bool> alive_;
  };
  Weak weak() const { return Weak(alive_); }

private:
  std::shared_ptr<bool> alive_;
};

}  // namespace td
