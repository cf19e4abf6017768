#pragma once
// The password reset's logic, without widgets: the e-mail step that asks the service to mail a
// six-digit code, then the code and the new password, which set it and store the session.
#include <string>

#include "account/form_state.h"
#include "auth/auth.h"
#include "core/task.h"
#include "ui/screen_host.h"

namespace td {

// The view's side of the reset.
class ForgotPasswordHost : public ui::ScreenHost {
public:
  // Takes keyboard focus off the page.
  virtual void unfocus() = 0;
  // Closes the page with true (this state may be gone when it returns).
  virtual void closeWithSession() = 0;
};

class ForgotPasswordScreenState : public FormState {
public:
  inline static constexpr const char* kCodeRule = "Isi kode 6 digit dari email";
  inline static constexpr const char* kPasswordRule = "Kata sandi minimal 8 karakter";

  ForgotPasswordScreenState(Auth auth, std::string initialEmail, ForgotPasswordHost& host);

  std::string email, code, password;
  void setField(std::string& field, std::string text);

  bool codeStep() const { return codeStep_; }
  bool passwordShown() const { return passwordShown_; }

  // "Kirim kode" and the e-mail field's submit; nothing while busy.
  Task<void> request();
  // "Simpan & masuk" and the password field's submit; nothing while busy.
  Task<void> reset();
  // "Kirim ulang": the e-mail step again with the address kept, the code emptied.
  void resend();
  void togglePassword();

private:
  Auth auth_;
  ForgotPasswordHost& host_;
  bool codeStep_ = false, passwordShown_ = false;
};

}  // namespace td
