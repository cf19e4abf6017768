#pragma once
// The password reset, pushed by the sign-in screen on an InstantRoute<bool> with the e-mail typed
// there: an e-mail step that asks the service to mail a six-digit code, then the code and the new
// password, which set it, store the session and close the page with true.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

#include "account/form_state.h"
#include "auth/auth.h"

namespace td {

class AuthBrandHeader;
class AuthFooterLink;
class OtpCodeField;

class ForgotPasswordScreenState : public FormState {
public:
  struct Hooks {
    std::function<void()> unfocus;           // takes keyboard focus off the page
    std::function<void()> closeWithSession;  // closes the page with true
  };
  inline static constexpr const char* kEmailRule = "Format email belum benar";
  inline static constexpr const char* kCodeRule = "Isi kode 6 digit dari email";
  inline static constexpr const char* kPasswordRule = "Kata sandi minimal 8 karakter";

  ForgotPasswordScreenState(Auth auth, std::string initialEmail, Hooks hooks);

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
  Hooks hooks_;
  bool codeStep_ = false, passwordShown_ = false;
};

class ForgotPasswordScreen : public Gtk::Box {
public:
  ForgotPasswordScreen(Auth auth, std::string initialEmail);
  ~ForgotPasswordScreen() override;

  const std::string& initialEmail() const { return initialEmail_; }
  ForgotPasswordScreenState& state() { return state_; }
  Gtk::Entry& emailEntry() { return email_; }
  Gtk::Entry& passwordEntry() { return password_; }
  OtpCodeField& codeField() { return *codeField_; }
  Gtk::Button& requestButton() { return *request_; }
  Gtk::Button& resetButton() { return *reset_; }
  Gtk::Button& resendLink();
  Gtk::Label& emailError() { return *emailError_; }
  Gtk::Label& codeError() { return *codeError_; }
  Gtk::Label& codeSubtitle();
  Gtk::Widget& emailStepView() { return *emailStep_; }
  Gtk::Widget& codeStepView() { return *codeStep_; }

private:
  void build();
  void refresh();

  std::string initialEmail_;
  Glib::RefPtr<Gtk::EntryBuffer> codeBuffer_ = Gtk::EntryBuffer::create();
  ForgotPasswordScreenState state_;
  bool syncing_ = false;
  Gtk::Entry email_, password_;
  OtpCodeField* codeField_ = nullptr;
  AuthBrandHeader* codeHeader_ = nullptr;
  AuthFooterLink* footer_ = nullptr;
  Gtk::Button *request_ = nullptr, *reset_ = nullptr;
  Gtk::Label *emailError_ = nullptr, *codeError_ = nullptr;
  Gtk::Widget *emailStep_ = nullptr, *codeStep_ = nullptr;
};

}  // namespace td
