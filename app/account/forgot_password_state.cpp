/*
 * Checks input and drives the two service calls of the reset, moving between the e-mail step and
 * the code step and telling the host after each change.
 */
#include "account/forgot_password_state.h"

#include "account/form_text.h"
#include "api/profile.h"

namespace td {

ForgotPasswordScreenState::ForgotPasswordScreenState(Auth auth, std::string initialEmail, ForgotPasswordHost& host)
    : FormState(host), email(std::move(initialEmail)), auth_(std::move(auth)), host_(host) {}

// `field` is meant to be one of this object's own strings. An error already shown stays until the
// next request, failed check or resend().
void ForgotPasswordScreenState::setField(std::string& field, std::string text) {
  field = std::move(text);
  changed();
}

Task<void> ForgotPasswordScreenState::request() {
  host_.unfocus();
  // The sender holds its own copy of auth and so does not depend on this object. The second
  // callback does, and requestCode() calls it only after its liveness check.
  const Auth auth = auth_;
  co_await requestCode(
      email, [auth](std::string address) { return api::forgotPassword(auth, std::move(address)); },
      [this] { codeStep_ = true; });
}

Task<void> ForgotPasswordScreenState::reset() {
  host_.unfocus();
  if (busy_) co_return;
  // The code is checked first, so its rule is the one shown when both inputs are too short.
  if (codePoints(code) != 6) {
    fail(kCodeRule);
    co_return;
  }
  if (codePoints(password) < 8) {
    fail(kPasswordRule);
    co_return;
  }
  auto weak = live_.weak();
  startBusy();
  const auto failure = co_await attempt(api::resetPassword(auth_, trimText(email), code, password));
  if (!weak) co_return;
  if (!failure) {
    host_.closeWithSession();
    // Closing may have destroyed this object, and endBusy() would then write to freed members.
    if (!weak) co_return;
  }
  endBusy(failure);
}

// The password typed so far is kept too.
void ForgotPasswordScreenState::resend() {
  if (busy_) return;
  codeStep_ = false;
  code.clear();
  error_.reset();
  changed();
}

void ForgotPasswordScreenState::togglePassword() {
  passwordShown_ = !passwordShown_;
  changed();
}

}  // namespace td
