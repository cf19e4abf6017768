#pragma once
// What every account form page keeps: one busy flag, the error line, and the liveness of the page.
// A request sets busy and clears the error; when it ends, and the page is still there, busy is
// cleared and a failure shows with a leading "Exception: " removed.
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "core/attempt.h"
#include "core/errors.h"
#include "core/liveness.h"
#include "core/task.h"

namespace td {

class FormState {
public:
  // Called after every change the view must show.
  std::function<void()> onChanged;

  bool busy() const { return busy_; }
  const std::optional<std::string>& error() const { return error_; }

protected:
  FormState() = default;
  ~FormState() = default;

  void changed() {
    if (onChanged) onChanged();
  }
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

  bool busy_ = false;
  std::optional<std::string> error_;
  LiveToken live_;
};

}  // namespace td
