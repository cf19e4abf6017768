#pragma once
// The logic of the four account dialogs, without widgets: a WhatsApp number stored directly, a number
// changed after a WhatsApp code, an e-mail address attached after a mailed code, and the password.
// Each keeps one busy flag and an error line (FormState); a request runs only while none does, so a
// key pressed twice never sends a second one.
#include <functional>
#include <string>

#include "account/form_state.h"
#include "auth/auth.h"
#include "core/task.h"
#include "ui/screen_host.h"

namespace td {

// The dialog's side: it closes with the dialog's result.
template <typename Result>
class AccountDialogHost : public ui::ScreenHost {
public:
  virtual void close(Result result) = 0;
};

class PhoneSetDialogState : public FormState {
public:
  // The host closes the dialog with "claim" or "ok".
  PhoneSetDialogState(Auth auth, AccountDialogHost<std::string>& host);
  std::string phone;
  void setPhone(std::string text);
  bool canSave() const { return !busy_ && !phone.empty(); }
  // "Simpan" and Enter in the field; nothing while busy or while the field is empty.
  Task<void> save();

private:
  Auth auth_;
  AccountDialogHost<std::string>& host_;
};

class PhoneChangeDialogState : public FormState {
public:
  // The host closes the dialog with "ok".
  PhoneChangeDialogState(Auth auth, AccountDialogHost<std::string>& host);
  std::string phone, code;
  bool codeSent() const { return codeSent_; }
  void setPhone(std::string text);
  // An edit that leaves exactly six digits verifies at once, unless busy.
  void setCode(std::string text);
  bool canRequest() const { return !busy_ && !phone.empty(); }
  bool canVerify() const;
  Task<void> request();
  Task<void> verify();

private:
  Auth auth_;
  AccountDialogHost<std::string>& host_;
  bool codeSent_ = false;
};

class EmailAttachDialogState : public FormState {
public:
  // The host closes the dialog with the address now on the account.
  EmailAttachDialogState(Auth auth, AccountDialogHost<std::string>& host);
  std::string email, code;
  bool codeSent() const { return codeSent_; }
  void setEmail(std::string text);
  void setCode(std::string text);
  bool canRequest() const { return !busy_ && email.find('@') != std::string::npos; }
  bool canVerify() const;
  Task<void> request();
  Task<void> verify();

private:
  Auth auth_;
  AccountDialogHost<std::string>& host_;
  bool codeSent_ = false;
};

class PasswordDialogState : public FormState {
public:
  inline static constexpr const char* kTooShort = "Kata sandi minimal 8 karakter";
  inline static constexpr const char* kMismatch = "Ulangi kata sandi belum sama";
  // The host closes the dialog with true once saved.
  PasswordDialogState(Auth auth, bool hasPassword, AccountDialogHost<bool>& host);
  bool hasPassword() const { return hasPassword_; }
  std::string current, newPassword, repeat;
  void setField(std::string& field, std::string text);
  bool canSave() const { return !busy_; }
  // "Simpan" and Enter in the repeat field; nothing while busy.
  Task<void> save();

private:
  Auth auth_;
  bool hasPassword_;
  AccountDialogHost<bool>& host_;
};

}  // namespace td
