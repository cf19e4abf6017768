#pragma once
// The password reset, pushed by the sign-in screen on an InstantRoute<bool> with the e-mail typed
// there: an e-mail step that asks the service to mail a six-digit code, then the code and the new
// password, which set it, store the session and close the page with true. The logic is in
// forgot_password_state.h.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

#include "account/forgot_password_state.h"
#include "auth/auth.h"

namespace td {

class AuthBrandHeader;
class AuthFooterLink;
class OtpCodeField;

class ForgotPasswordScreen : public Gtk::Box, private ForgotPasswordHost {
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
  bool shown() const override { return true; }  // the state goes with the screen
  void rebuild() override;
  void showMessage(std::string text) override;
  void unfocus() override;
  void closeWithSession() override;
  void build();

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
