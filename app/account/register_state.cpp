/*
 * Drives registration in two requests: submit() checks the form and asks for the account, and
 * success moves on to the code step, where verify() sends the code and closes the page. Both
 * refuse to start while busy_ is set, and both check after each await that the state still lives.
 */
#include "account/register_state.h"

#include "account/form_text.h"
#include "api/profile.h"

namespace td {

RegisterScreenState::RegisterScreenState(Auth auth, RegisterHost& host)
    : FormState(host), auth_(std::move(auth)), host_(host) {}

void RegisterScreenState::setField(std::string& field, std::string text) {
  field = std::move(text);
  changed();
}

void RegisterScreenState::setCode(std::string text) {
  code = std::move(text);
  changed();
  // Exactly six starts the check; five or seven characters do not.
  if (codePoints(code) == 6) spawn(verify(), "[register]");
}

bool RegisterScreenState::verifyEnabled() const { return !busy_ && codePoints(code) == 6; }

// Returns the first broken rule in form order. Name and email are judged trimmed, so " A " counts
// as 1 and fails, while passwords count as typed.
std::optional<std::string> RegisterScreenState::invalid() const {
  const auto nameLength = codePoints(trimText(name));
  if (nameLength < 2 || nameLength > 100) return kNameRule;
  if (!isEmailShape(trimText(email))) return kEmailRule;
  if (digitsOf(phone).size() < 9) return kPhoneRule;
  if (codePoints(password) < 8) return kPasswordRule;
  if (repeat != password) return kRepeatRule;
  return std::nullopt;
}

Task<void> RegisterScreenState::submit() {
  host_.unfocus();
  // A second registration would mail a second code.
  if (busy_) co_return;
  if (auto message = invalid()) {
    fail(*message);
    co_return;
  }
  auto weak = live_.weak();
  startBusy();
  auto request = api::registerAccount(auth_, trimText(name), trimText(email), password, trimText(phone));
  std::optional<api::Json> answer;
  const auto failure = co_await attempt(std::move(request), answer);
  if (!weak) co_return;
  if (!failure) codeStep_ = true;
  endBusy(failure);
}

Task<void> RegisterScreenState::verify() {
  host_.unfocus();
  if (codePoints(code) != 6 || busy_) co_return;
  auto weak = live_.weak();
  startBusy();
  std::optional<bool> claimPending;
  const auto failure = co_await attempt(api::verifyRegister(auth_, trimText(email), code), claimPending);
  if (!weak) co_return;
  if (!failure) {
    if (*claimPending) {
      co_await host_.showClaimPending();
      // Checked again, since the state can go away while the dialog is open.
      if (!weak) co_return;
    }
    host_.closeWithSession();
    // Closing the page can destroy this state, so endBusy() runs only if it survived.
    if (!weak) co_return;
  }
  endBusy(failure);
}

// Keeps the form's fields, so the user can correct them and submit again for a new code.
void RegisterScreenState::backToForm() {
  if (busy_) return;
  codeStep_ = false;
  code.clear();
  error_.reset();
  changed();
}

void RegisterScreenState::togglePasswords() {
  passwordsShown_ = !passwordsShown_;
  changed();
}

}  // namespace td
