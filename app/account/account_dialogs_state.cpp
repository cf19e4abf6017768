/*
 * Runs the requests behind the account dialogs and keeps what was typed, without touching widgets.
 * Each operation checks that it is allowed, marks the form busy, awaits the service, and then
 * either closes the dialog through the host or ends the busy state with the failure. The state
 * belongs to the dialog and can be destroyed during the wait, so a weak handle is taken beforehand
 * and tested before any member is used again.
 */
#include "account/account_dialogs_state.h"

#include "account/form_text.h"
#include "api/profile.h"

namespace td {

namespace {
// Text of another length, such as "12345", fails on size alone; the second test refuses six bytes
// that digitsOf() would change.
bool sixDigits(const std::string& code) { return code.size() == 6 && digitsOf(code) == code; }
}  // namespace

// ---- PhoneSetDialogState ----

PhoneSetDialogState::PhoneSetDialogState(Auth auth, AccountDialogHost<std::string>& host)
    : FormState(host), auth_(std::move(auth)), host_(host) {}

void PhoneSetDialogState::setPhone(std::string text) {
  phone = std::move(text);
  changed();
}

Task<void> PhoneSetDialogState::save() {
  if (!canSave()) co_return;
  auto weak = live_.weak();
  startBusy();
  std::optional<bool> claim;
  const auto failure = co_await attempt(api::setPhone(auth_, trimText(phone)), claim);
  if (!weak) co_return;
  if (!failure) {
    // Without a failure `claim` holds the service's answer, and true becomes "claim". The busy
    // state is not ended on this path, since closing may destroy this object and no member may be
    // used after it.
    host_.close(*claim ? "claim" : "ok");
    co_return;
  }
  endBusy(failure);
}

// ---- PhoneChangeDialogState ----

PhoneChangeDialogState::PhoneChangeDialogState(Auth auth, AccountDialogHost<std::string>& host)
    : FormState(host), auth_(std::move(auth)), host_(host) {}

void PhoneChangeDialogState::setPhone(std::string text) {
  phone = std::move(text);
  changed();
}

void PhoneChangeDialogState::setCode(std::string text) {
  code = std::move(text);
  changed();
  // With "12345" canVerify() is false and nothing is sent; adding "6" starts the check without a
  // click. After a refused code, an edit that gives six digits again sends it again.
  if (canVerify()) spawn(verify(), "[profile]");
}

bool PhoneChangeDialogState::canVerify() const { return !busy_ && codeSent_ && sixDigits(code); }

Task<void> PhoneChangeDialogState::request() {
  // canRequest() is true again once the first request has ended, so codeSent_ is what prevents a
  // second code. Nothing sets it back: another number needs a new dialog.
  if (!canRequest() || codeSent_) co_return;
  auto weak = live_.weak();
  startBusy();
  const auto failure = co_await attempt(api::requestPhoneChange(auth_, trimText(phone)));
  if (!weak) co_return;
  // Set before endBusy(), so that a rebuild it causes already shows the code step. On failure it
  // stays false and the number can be corrected.
  if (!failure) codeSent_ = true;
  endBusy(failure);
}

Task<void> PhoneChangeDialogState::verify() {
  if (!canVerify()) co_return;
  auto weak = live_.weak();
  startBusy();
  const auto failure = co_await attempt(api::verifyPhoneChange(auth_, trimText(phone), trimText(code)));
  if (!weak) co_return;
  if (!failure) {
    host_.close("ok");
    co_return;
  }
  endBusy(failure);
}

// ---- EmailAttachDialogState ----

EmailAttachDialogState::EmailAttachDialogState(Auth auth, AccountDialogHost<std::string>& host)
    : FormState(host), auth_(std::move(auth)), host_(host) {}

void EmailAttachDialogState::setEmail(std::string text) {
  email = std::move(text);
  changed();
}

void EmailAttachDialogState::setCode(std::string text) {
  code = std::move(text);
  changed();
  if (canVerify()) spawn(verify(), "[profile]");
}

bool EmailAttachDialogState::canVerify() const { return !busy_ && codeSent_ && sixDigits(code); }

Task<void> EmailAttachDialogState::request() {
  if (!canRequest() || codeSent_) co_return;
  auto weak = live_.weak();
  startBusy();
  const auto failure = co_await attempt(api::requestEmailAttach(auth_, trimText(email)));
  if (!weak) co_return;
  if (!failure) codeSent_ = true;
  endBusy(failure);
}

Task<void> EmailAttachDialogState::verify() {
  if (!canVerify()) co_return;
  auto weak = live_.weak();
  startBusy();
  std::optional<std::string> attached;
  const auto failure = co_await attempt(api::verifyEmailAttach(auth_, trimText(email), trimText(code)), attached);
  if (!weak) co_return;
  endBusy(failure);
  // Unlike the phone flow, the busy state ends first, so the handle is tested again before the
  // host is used. The address passed on is the service's answer, not the typed text.
  if (weak && attached) host_.close(*attached);
}

// ---- PasswordDialogState ----

PasswordDialogState::PasswordDialogState(Auth auth, bool hasPassword, AccountDialogHost<bool>& host)
    : FormState(host), auth_(std::move(auth)), hasPassword_(hasPassword), host_(host) {}

void PasswordDialogState::setField(std::string& field, std::string text) {
  field = std::move(text);
  changed();
}

Task<void> PasswordDialogState::save() {
  if (!canSave()) co_return;
  // Both checks come before startBusy(), so a refused password sends nothing and leaves the form
  // usable. Length is tested first: a short password with a wrong repeat reports only kTooShort.
  // It is counted with codePoints(), not in bytes, so that a two-byte UTF-8 letter is one
  // character.
  if (codePoints(newPassword) < 8) {
    fail(kTooShort);
    co_return;
  }
  if (repeat != newPassword) {
    fail(kMismatch);
    co_return;
  }
  auto weak = live_.weak();
  startBusy();
  std::optional<api::Json> answer;
  // Passwords go as typed, blanks included; the service judges the current one.
  const auto failure = co_await attempt(
      api::setPassword(auth_, newPassword, hasPassword_ ? std::optional<std::string>(current) : std::nullopt), answer);
  if (!weak) co_return;
  if (!failure) {
    host_.close(true);
    co_return;
  }
  endBusy(failure);
}

}  // namespace td
