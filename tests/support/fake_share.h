#pragma once
// A share facility for tests: records every call and completes it at once, or, with holdCalls,
// when the test releases it (for "completes when the sheet closes"). A context takes it as its
// share facility (make it with std::make_shared).
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/completer.h"
#include "ui/share_facility.h"

namespace td::test {

class FakeShareFacility : public ui::ShareFacility {
public:
  enum class Kind { text, files };
  struct Call {
    Kind kind = Kind::text;
    std::string text;
    std::vector<ui::ShareFile> files;
    std::optional<ui::ShareRect> anchor;
  };

  FakeShareFacility() = default;
  ~FakeShareFacility() override {
    for (auto& c : open_) c.complete();
  }
  FakeShareFacility(const FakeShareFacility&) = delete;
  FakeShareFacility& operator=(const FakeShareFacility&) = delete;

  Task<void> shareText(std::string text, std::optional<ui::ShareRect> anchor) override {
    calls.push_back({Kind::text, std::move(text), {}, anchor});
    co_await settle();
  }
  Task<void> shareFiles(std::vector<ui::ShareFile> files, std::string text,
                        std::optional<ui::ShareRect> anchor) override {
    calls.push_back({Kind::files, std::move(text), std::move(files), anchor});
    co_await settle();
  }

  // While set, calls stay open until release().
  bool holdCalls = false;
  // Fails the next call with this exception (then clears it).
  std::exception_ptr failNext;
  // Completes the oldest open call; false when none is open.
  bool release() {
    if (open_.empty()) return false;
    auto c = open_.front();
    open_.erase(open_.begin());
    c.complete();
    return true;
  }
  std::size_t openCalls() const { return open_.size(); }

  std::vector<Call> calls;

private:
  Task<void> settle() {
    if (auto e = std::exchange(failNext, nullptr)) std::rethrow_exception(e);
    if (!holdCalls) co_return;
    Completer<void> c;
    open_.push_back(c);
    co_await c.future();
  }

  std::vector<Completer<void>> open_;
};

}  // namespace td::test
