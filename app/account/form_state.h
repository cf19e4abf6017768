#pragma once
// What every account form page keeps: one busy flag, the error line, and the liveness of the page.
// A request sets busy and clears the error; when it ends, and the page is still there, busy is
// cleared and a failure shows with a leading "Exception: " removed. Each change asks the page's
// host to draw again.
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "core/attempt.h"
#include "core/errors.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/screen_host.h"

namespace td {

class FormState {
public:
  inline static constexpr const char* kEmailRule = "Format email belum benar";

  bool busy() const { return busy_; }
  const std::optional<std::string>& error() const { return error_; }

protected:
  explicit FormState(ui::ScreenHost& host) : formHost_(host) {}
  ~FormState() = default;

  void changed() { formHost_.rebuild(); }
  void startBusy() {
    busy_ = true;
    error_.reset();
    changed();
  }
  // Only for a page that is still there.
  void endBusy(const std::exception_ptr& failure = nullptr) {
    if (failure) error_ = shownText(failure);
    busy_ = false;
    changed();
  }
  void fail(std::string message) {
    error_ = std::move(message);
    changed();
  }
  // Asks the service to mail a code to the typed address, which must hold an "@". `sent` takes the
  // page to its code step before it draws again. A second request while one is out would mail a
  // second code.
  Task<void> requestCode(std::string typed, std::function<Task<void>(std::string)> send, std::function<void()> sent);

  bool busy_ = false;
  std::optional<std::string> error_;
  LiveToken live_;

private:
  ui::ScreenHost& formHost_;
};

}  // namespace td
