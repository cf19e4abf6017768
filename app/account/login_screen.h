#pragma once
// The sign-in screen the root shows while no session token is stored: e-mail and password, or a
// six-digit code sent to the user's WhatsApp number; it leads to registration and password reset.
// Every successful path ends in one call of onLoggedIn; the session is stored by the sign-in
// operations themselves.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <optional>
#include <string>

#include "api/models/profile.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/app_context.h"

namespace td {

class LoginScreenState {
public:
  // The pages that leave this screen; each gives whether it stored a session (nothing: closed by
  // its back arrow). Addresses go to the desktop's handler through openUrl.
  struct Routes {
    std::function<Task<std::optional<bool>>()> openRegister;
    std::function<Task<std::optional<bool>>(std::string initialEmail)> openForgot;
    UrlOpener openUrl;
  };

  LoginScreenState(Auth auth, std::function<void()> onLoggedIn, Routes routes = {});

  // Reads the sign-in methods without waiting.
  void start();
  // Called after every change the view must show.
  std::function<void()> onChanged;

  // The four inputs (the view writes what the user types).
  std::string phone, code, email, password;
  void setPhone(std::string text);
  void setEmail(std::string text);
  void setPassword(std::string text);
  // An edit of the code that leaves exactly 6 characters verifies at once, unless busy.
  void setCode(std::string text);

  bool waMode() const { return waMode_; }
  bool codeSent() const { return codeSent_; }
  bool busy() const { return busy_; }
  bool passwordShown() const { return passwordShown_; }
  const std::optional<std::string>& error() const { return error_; }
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
  void changed();
  void finishWith(std::exception_ptr error);
  // Marks the screen busy and runs `call`: its failure (null on success), or none when the screen
  // went away meanwhile.
  Task<std::optional<std::exception_ptr>> runBusy(std::function<Task<void>()> call);

  Auth auth_;
  std::function<void()> onLoggedIn_;
  Routes routes_;
  bool waMode_ = false, codeSent_ = false, busy_ = false, passwordShown_ = false;
  std::optional<std::string> error_;
  std::optional<api::AuthMethods> methods_;
  LiveToken live_;
};

class LoginScreen : public Gtk::ScrolledWindow {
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
  void refresh();
  void build();
  void setText(Gtk::Entry& entry, const std::string& text);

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
