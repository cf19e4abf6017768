#pragma once
// Registration, pushed by the sign-in screen on an InstantRoute<bool>: a form (name, e-mail,
// WhatsApp number, password twice) that the service answers by mailing a six-digit code, then the
// code step, which stores the new account's session and closes the page with true. The logic is in
// register_state.h.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

#include "account/register_state.h"
#include "auth/auth.h"

namespace td {

class AuthBrandHeader;
class AuthFooterLink;
class OtpCodeField;

class RegisterScreen : public Gtk::Box, private RegisterHost {
public:
  explicit RegisterScreen(Auth auth);
  ~RegisterScreen() override;

  RegisterScreenState& state() { return state_; }
  Gtk::Entry& nameEntry() { return name_; }
  Gtk::Entry& emailEntry() { return email_; }
  Gtk::Entry& phoneEntry() { return phone_; }
  Gtk::Entry& passwordEntry() { return password_; }
  Gtk::Entry& repeatEntry() { return repeat_; }
  OtpCodeField& codeField() { return *codeField_; }
  Gtk::Button& submitButton() { return *submit_; }
  Gtk::Button& verifyButton() { return *verify_; }
  Gtk::Button& signInLink();
  Gtk::Button& changeDataButton() { return *changeData_; }
  Gtk::Label& formError() { return *formError_; }
  Gtk::Label& codeError() { return *codeError_; }
  Gtk::Label& codeSubtitle();
  Gtk::Widget& formStep() { return *formStep_; }
  Gtk::Widget& codeStepView() { return *codeStep_; }

private:
  bool shown() const override { return true; }  // the state goes with the screen
  void rebuild() override;
  void showMessage(std::string text) override;
  void unfocus() override;
  Task<void> showClaimPending() override;
  void closeWithSession() override;
  void build();
  void bindEntry(Gtk::Entry& entry, std::string& field);

  Glib::RefPtr<Gtk::EntryBuffer> codeBuffer_ = Gtk::EntryBuffer::create();
  RegisterScreenState state_;
  bool syncing_ = false;
  Gtk::Entry name_, email_, phone_, password_, repeat_;
  OtpCodeField* codeField_ = nullptr;
  AuthBrandHeader* codeHeader_ = nullptr;
  AuthFooterLink* footer_ = nullptr;
  Gtk::Button *submit_ = nullptr, *verify_ = nullptr, *changeData_ = nullptr;
  Gtk::Label *formError_ = nullptr, *codeError_ = nullptr;
  Gtk::Widget *formStep_ = nullptr, *codeStep_ = nullptr;
};

}  // namespace td
