#pragma once
// Hosts of the account states for the display-free tests: they draw nothing, and each ask is recorded
// or handed to the test's function.
#include <functional>
#include <string>
#include <utility>

#include "account/account_dialogs_state.h"
#include "account/forgot_password_state.h"
#include "account/register_state.h"
#include "ui/screen_host.h"

namespace td::test {

// shown, rebuild and showMessage for a state that is never drawn.
template <typename Host>
class Undrawn : public Host {
public:
  bool shown() const override { return true; }
  void rebuild() override {}
  void showMessage(std::string) override {}
};

// A dialog's host that hands the result it closes with to `onClose`.
template <typename Result>
class ClosingHost : public Undrawn<AccountDialogHost<Result>> {
public:
  explicit ClosingHost(std::function<void(Result)> onClose) : onClose_(std::move(onClose)) {}
  void close(Result result) override { onClose_(std::move(result)); }

private:
  std::function<void(Result)> onClose_;
};

// The forms' host for checks that never get as far as closing: every ask does nothing.
class QuietFormHost : public Undrawn<RegisterHost> {
public:
  void unfocus() override {}
  Task<void> showClaimPending() override { co_return; }
  void closeWithSession() override {}
};

class QuietForgotHost : public Undrawn<ForgotPasswordHost> {
public:
  void unfocus() override {}
  void closeWithSession() override {}
};

}  // namespace td::test
