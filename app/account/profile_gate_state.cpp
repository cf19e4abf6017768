/*
 * Checks the gate's input and runs its requests: attaching an e-mail by code, then saving the
 * missing data. emailStep_ moves from empty to false (address) to true (code), and becomes empty
 * again once the address is verified. busy_ keeps requests from overlapping and blocks step
 * changes meanwhile. The coroutines shown in full test the weak token after each await, since the
 * screen that owns this state may have closed.
 */
#include "account/profile_gate_state.h"

#include "account/form_text.h"
#include "api/profile.h"

namespace td {

ProfileGateScreenState::ProfileGateScreenState(Auth auth, api::Profile profile, api::AuthMethods methods,
                                               ProfileGateHost& host)
    : FormState(host), auth_(std::move(auth)), profile_(std::move(profile)), methods_(methods), host_(host) {
  // An empty address counts as none, so the e-mail steps stay open.
  if (profile_.email && !profile_.email->empty()) verifiedEmail_ = profile_.email;
}

bool ProfileGateScreenState::nameValid(const std::string& name) {
  const std::string t = trimText(name);
  const auto length = codePoints(t);
  if (length < 2 || length > 100 || t.find('@') != std::string::npos) return false;
  // Without its separators, a text of 8 or more digits alone is a phone number.
  const std::string bare = withoutSeparators(t);
  // "08123456" is eight digits and nothing else, so it is refused; "1234567" is too short for this
  // rule and passes, as does "08123456a".
  return bare.size() < 8 || digitsOf(bare) != bare;
}

// Other characters do not count: "+62 812-3456" has nine digits and passes.
bool ProfileGateScreenState::phoneValid(const std::string& phone) { return digitsOf(phone).size() >= 9; }

bool ProfileGateScreenState::valid() const {
  if (needName() && !nameValid(name)) return false;
  if (needPhone() && !phoneValid(phone)) return false;
  if (emailRequired() && !verifiedEmail_) return false;
  if (passwordNeeded() && codePoints(password) < 8) return false;
  return true;
}

void ProfileGateScreenState::setField(std::string& field, std::string text) {
  field = std::move(text);
  changed();
}

void ProfileGateScreenState::setCode(std::string text) {
  code = std::move(text);
  changed();
  // Typing the sixth character submits the code. If a request is already running, verifyCode()
  // returns at once.
  if (codePoints(code) == 6) spawn(verifyCode(), "[gate]");
}

void ProfileGateScreenState::startEmail() {
  if (busy_) return;
  emailStep_ = false;
  error_.reset();
  changed();
}

void ProfileGateScreenState::cancelEmail() {
  if (busy_) return;
  emailStep_.reset();
  changed();
}

void ProfileGateScreenState::changeEmail() {
  if (busy_) return;
  emailStep_ = false;
  code.clear();
  changed();
}

Task<void> ProfileGateScreenState::sendCode() {
  const Auth auth = auth_;
  co_await requestCode(
      email, [auth](std::string address) { return api::requestEmailAttach(auth, std::move(address)); },
      [this] { emailStep_ = true; });
}

Task<void> ProfileGateScreenState::verifyCode() {
  if (codePoints(code) != 6 || busy_) co_return;
  auto weak = live_.weak();
  startBusy();
  std::optional<std::string> attached;
  const auto failure = co_await attempt(api::verifyEmailAttach(auth_, trimText(email), code), attached);
  if (!weak) co_return;
  if (!failure) {
    // Keeps the address the service answered with, not the text typed.
    verifiedEmail_ = *attached;
    justVerified_ = true;
    emailStep_.reset();
  }
  endBusy(failure);
}

Task<void> ProfileGateScreenState::save() {
  // startBusy() runs before the first await, so a second save started meanwhile stops at this
  // test.
  if (!valid() || busy_) co_return;
  auto weak = live_.weak();
  startBusy();
  // Each step that went through stays saved on the service; a new save sends everything again.
  std::exception_ptr failure;
  if (needName()) failure = co_await attempt(api::updateName(auth_, trimText(name)));
  if (!weak) co_return;
  // From here on a step runs only if those before it succeeded, so the first failure is the one
  // reported.
  if (!failure && !password.empty()) {
    std::optional<api::Json> answer;
    failure = co_await attempt(api::setPassword(auth_, password), answer);
    if (!weak) co_return;
  }
  if (!failure && needPhone()) {
    std::optional<bool> claimPending;
    failure = co_await attempt(api::setPhone(auth_, trimText(phone)), claimPending);
    if (!weak) co_return;
    if (!failure && *claimPending) {
      co_await host_.showClaimPending();
      if (!weak) co_return;
    }
  }
  if (!failure) {
    host_.done();
    // done() hands control to the owner, which may remove this screen before the call returns;
    // endBusy() would then touch a destroyed object.
    if (!weak) co_return;
  }
  endBusy(failure);
}

void ProfileGateScreenState::logout() {
  if (busy_) return;
  host_.logout();
}

}  // namespace td
