#pragma once
// The sign-in screen the root shows while no session token is stored: e-mail and password, or a
// six-digit code sent to the user's WhatsApp number; it leads to registration and password reset.
// Every successful path ends in one call of onLoggedIn; the logic is in login_state.h.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <optional>
#include <string>

#include "account/login_state.h"
#include "ui/app_context.h"

namespace td {

class LoginScreen : public Gtk::ScrolledWindow, private LoginHost {
public:
  LoginScreen(const AppContext& context, std::function<void()> onLoggedIn);
  ~LoginScreen() override;

  LoginScreenState& state() { return state_; }
  Gtk::Entry& emailEntry() { return email_; }
  Gtk::Entry& passwordEntry() { return password_; }
  Gtk::Entry& phoneEntry() { return phone_; }
  Gtk::Entry& codeEntry() { return code_; }
  Gtk::Button& loginButton() { return *login_; }
  Gtk::Button& forgotButton() { return *forgot_; }
  Gtk::Button& registerButton() { return *register_; }
  Gtk::Button& whatsappButton() { return *whatsapp_; }
  Gtk::Button& otherMethodButton() { return *other_; }
  Gtk::Button& verifyButton() { return *verify_; }
  Gtk::Button& changeNumberButton() { return *changeNumber_; }
  Gtk::Button& privacyButton() { return *privacy_; }
  Gtk::Label& errorLabel() { return *error_; }
  Gtk::Label& codeSentLabel() { return *codeSentTo_; }
  Gtk::Widget& emailPage() { return *emailPage_; }
  Gtk::Widget& phonePage() { return *phonePage_; }
  Gtk::Widget& codePage() { return *codePage_; }
  Gtk::Widget& forgotSpace() { return *forgotSpace_; }
  Gtk::Widget& registerRow() { return *registerRow_; }
  Gtk::Widget& methodsRow() { return *methodsRow_; }

private:
  bool shown() const override { return true; }  // the state goes with the screen
  void rebuild() override;
  void showMessage(std::string text) override;
  Task<std::optional<bool>> openRegister() override;
  Task<std::optional<bool>> openForgot(std::string initialEmail) override;
  void loggedIn() override;
  void build();
  void setText(Gtk::Entry& entry, const std::string& text);

  Auth auth_;
  std::function<void()> onLoggedIn_;
  LoginScreenState state_;
  bool syncing_ = false;
  Gtk::Entry email_, password_, phone_, code_;
  Gtk::Spinner phoneBusy_;
  Gtk::Button *login_ = nullptr, *forgot_ = nullptr, *register_ = nullptr, *whatsapp_ = nullptr, *other_ = nullptr,
              *verify_ = nullptr, *changeNumber_ = nullptr, *privacy_ = nullptr;
  Gtk::Label *error_ = nullptr, *codeSentTo_ = nullptr, *codeCounter_ = nullptr;
  Gtk::Widget *emailPage_ = nullptr, *phonePage_ = nullptr, *codePage_ = nullptr, *forgotSpace_ = nullptr,
              *registerRow_ = nullptr, *methodsRow_ = nullptr, *forgotRow_ = nullptr;
  bool wasWaMode_ = false, wasCodeSent_ = false;
};

}  // namespace td
