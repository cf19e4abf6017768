#pragma once
// The sign-in screen's logic, without widgets: the four inputs, the e-mail, WhatsApp and code pages,
// the sign-in methods the service offers, and the requests. Every successful path ends in one
// `loggedIn()` of the host; the session is stored by the sign-in operations themselves.
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "account/form_state.h"
#include "api/models/profile.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/screen_host.h"

namespace td {

// The view's side of the sign-in.
class LoginHost : public ui::ScreenHost {
public:
  // The pages that leave this screen; each gives whether it stored a session (nothing: closed by
  // its back arrow).
  virtual Task<std::optional<bool>> openRegister() = 0;
  virtual Task<std::optional<bool>> openForgot(std::string initialEmail) = 0;
  // A session is stored: the root moves on (this screen may be gone when it returns).
  virtual void loggedIn() = 0;
};

class LoginScreenState : public FormState {
public:
  // Addresses go to the desktop's handler through `openUrl`.
  LoginScreenState(Auth auth, UrlOpener openUrl, LoginHost& host);

  // Reads the sign-in methods without waiting.
  void start();

  // The four inputs (the view writes what the user types).
  std::string phone, code, email, password;
  void setPhone(std::string text);
  void setEmail(std::string text);
  void setPassword(std::string text);
  // An edit of the code that leaves exactly 6 characters verifies at once, unless busy.
  void setCode(std::string text);

  bool waMode() const { return waMode_; }
  bool codeSent() const { return codeSent_; }
  bool passwordShown() const { return passwordShown_; }
  const std::optional<api::AuthMethods>& methods() const { return methods_; }

  // The trimmed e-mail holds "@" and a password is typed.
  bool emailReady() const;
  // "Lupa kata sandi?" and the "Belum punya akun?" row: while the methods are unread, or e-mail offered.
  bool emailLinksShown() const;
  // The "atau masuk dengan" row with the WhatsApp button: once read, when WhatsApp is offered.
  bool whatsappShown() const;
  bool loginEnabled() const { return !busy_ && emailReady(); }
  bool requestEnabled() const { return !busy_ && !trimmed(phone).empty(); }
  bool verifyEnabled() const { return !busy_ && code.size() == 6; }

  Task<void> loginEmail();
  Task<void> request();
  Task<void> verify();
  void chooseWhatsapp();  // the WhatsApp button
  void chooseOther();     // "Pilih cara lain"
  void changeNumber();    // "Ganti nomor"
  void togglePassword();
  Task<void> openRegister();
  Task<void> openForgot();
  void openPrivacy();

  static std::string trimmed(const std::string& s);

private:
  Auth auth_;
  UrlOpener openUrl_;
  LoginHost& host_;
  bool waMode_ = false, codeSent_ = false, passwordShown_ = false;
  std::optional<api::AuthMethods> methods_;
};

}  // namespace td
