/*
 * Holds the sign-in's inputs and page flags and runs its requests as coroutines. Setters and
 * choosers change fields and then call changed(), which lets the view follow. The three sign-in
 * requests exclude one another through busy_, and after each wait they test a weak liveness token
 * before touching a member, since the screen may have closed meanwhile.
 */
#include "account/login_state.h"

#include "api/profile.h"
#include "core/errors.h"
#include "net/net.h"

namespace td {

LoginScreenState::LoginScreenState(Auth auth, UrlOpener openUrl, LoginHost& host)
    : FormState(host), auth_(std::move(auth)), openUrl_(std::move(openUrl)), host_(host) {}

std::string LoginScreenState::trimmed(const std::string& s) {
  const char* ws = " \t\n\r\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(ws);
  // For " a@b " b is 1 and e is 3, so three characters from index 1 remain: "a@b".
  return s.substr(b, e - b + 1);
}

void LoginScreenState::start() {
  // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
  // while captures would go with the temporary lambda at the end of this statement.
  spawn(
      [](LoginScreenState* self, LiveToken::Weak weak) -> Task<void> {
        auto methods = co_await api::fetchAuthMethods();
        if (!weak) co_return;
        self->methods_ = methods;
        self->changed();
      }(this, live_.weak()),
      "[login]");
}

void LoginScreenState::setPhone(std::string text) {
  phone = std::move(text);
  changed();
}
void LoginScreenState::setEmail(std::string text) {
  email = std::move(text);
  changed();
}
void LoginScreenState::setPassword(std::string text) {
  password = std::move(text);
  changed();
}
void LoginScreenState::setCode(std::string text) {
  code = std::move(text);
  changed();
  if (code.size() == 6 && !busy_) spawn(verify(), "[login]");
}

// The password counts as typed, spaces included, and loginEmail() sends it the same way.
bool LoginScreenState::emailReady() const { return trimmed(email).find('@') != std::string::npos && !password.empty(); }
bool LoginScreenState::emailLinksShown() const { return !methods_ || methods_->email; }
bool LoginScreenState::whatsappShown() const { return methods_ && methods_->wa; }

Task<void> LoginScreenState::loginEmail() {
  if (!emailReady() || busy_) co_return;
  auto weak = live_.weak();
  startBusy();
  const auto failure = co_await attempt(api::loginWithEmail(auth_, trimmed(email), password));
  if (!weak) co_return;
  if (!failure) host_.loggedIn();
  // Tested a second time because loggedIn() may have destroyed the screen and this state with it.
  if (weak) endBusy(failure);
}

Task<void> LoginScreenState::request() {
  if (busy_) co_return;
  auto weak = live_.weak();
  startBusy();
  const auto failure = co_await attempt(api::requestOtp(auth_, trimmed(phone)));
  if (!weak) co_return;
  if (!failure) codeSent_ = true;
  endBusy(failure);
}

Task<void> LoginScreenState::verify() {
  if (busy_) co_return;
  auto weak = live_.weak();
  startBusy();
  const auto failure = co_await attempt(api::verifyOtp(auth_, trimmed(phone), trimmed(code)));
  if (!weak) co_return;
  if (!failure) host_.loggedIn();
  if (weak) endBusy(failure);
}

void LoginScreenState::chooseWhatsapp() {
  if (busy_) return;
  waMode_ = true;
  error_.reset();
  changed();
}

void LoginScreenState::chooseOther() {
  if (busy_) return;
  waMode_ = false;
  error_.reset();
  changed();
}

void LoginScreenState::changeNumber() {
  if (busy_) return;
  // waMode_ and phone are left alone, so the phone page returns with the old number ready to edit.
  codeSent_ = false;
  code.clear();
  error_.reset();
  changed();
}

void LoginScreenState::togglePassword() {
  passwordShown_ = !passwordShown_;
  changed();
}

Task<void> LoginScreenState::openRegister() {
  if (busy_) co_return;
  auto weak = live_.weak();
  auto opened = host_.openRegister();
  auto result = co_await opened;
  if (!weak) co_return;
  // A page that stored a session signs the user in whatever it answered.
  if ((result && *result) || auth_.isLoggedIn()) host_.loggedIn();
}

Task<void> LoginScreenState::openForgot() {
  if (busy_) co_return;
  auto weak = live_.weak();
  auto opened = host_.openForgot(trimmed(email));
  auto result = co_await opened;
  if (!weak) co_return;
  if ((result && *result) || auth_.isLoggedIn()) host_.loggedIn();
}

void LoginScreenState::openPrivacy() {
  if (openUrl_) (void)openUrl_(baseUrl() + "/privacy");
}

}  // namespace td
