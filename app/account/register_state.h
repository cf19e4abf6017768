#pragma once
// Registration's logic, without widgets: the form (name, e-mail, WhatsApp number, password twice)
// and its rules, the request that mails a six-digit code, then the code step that stores the new
// account's session.
#include <optional>
#include <string>

#include "account/form_state.h"
#include "auth/auth.h"
#include "core/task.h"
#include "ui/screen_host.h"

namespace td {

// The view's side of the registration.
class RegisterHost : public ui::ScreenHost {
public:
  // Takes keyboard focus off the page.
  virtual void unfocus() = 0;
  // The claim alert; ends once it is closed.
  virtual Task<void> showClaimPending() = 0;
  // Closes the page with true (this state may be gone when it returns).
  virtual void closeWithSession() = 0;
};

class RegisterScreenState : public FormState {
public:
  inline static constexpr const char* kNameRule = "Isi nama (2 sampai 100 huruf)";
  inline static constexpr const char* kPhoneRule = "Isi nomor WhatsApp yang aktif";
  inline static constexpr const char* kPasswordRule = "Kata sandi minimal 8 karakter";
  inline static constexpr const char* kRepeatRule = "Ulangi kata sandi belum sama";

  RegisterScreenState(Auth auth, RegisterHost& host);

  // The inputs, as typed.
  std::string name, email, phone, password, repeat, code;
  void setField(std::string& field, std::string text);
  // An edit that leaves exactly 6 characters verifies at once.
  void setCode(std::string text);

  bool codeStep() const { return codeStep_; }
  bool passwordsShown() const { return passwordsShown_; }
  bool verifyEnabled() const;

  // The message of the first form rule that fails, or none.
  std::optional<std::string> invalid() const;
  // "Daftar" and the repeat field's "done"; nothing while busy.
  Task<void> submit();
  // "Selesai" and the sixth digit; nothing while busy or without 6 characters.
  Task<void> verify();
  // "Ubah data / kirim ulang kode": the form again with its inputs, the code emptied.
  void backToForm();
  void togglePasswords();

private:
  Auth auth_;
  RegisterHost& host_;
  bool codeStep_ = false, passwordsShown_ = false;
};

}  // namespace td
