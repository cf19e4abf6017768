#pragma once
// The profile gate: the root's whole screen while the account lacks what the service asks for (a
// name, a WhatsApp number, an e-mail confirmed with a code, and a password when that e-mail becomes
// the only way in). No way back: "Keluar" signs out, "Simpan & lanjut" sends what is missing and
// hands back to the root, which reads the profile again.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <optional>
#include <string>

#include "account/form_state.h"
#include "api/models/profile.h"
#include "auth/auth.h"

namespace td {

class AuthBrandHeader;
class AuthField;
class OtpCodeField;

class ProfileGateScreenState : public FormState {
public:
  struct Hooks {
    std::function<Task<void>()> showClaimPending;  // the claim alert; completes once it is closed
  };
  inline static constexpr const char* kEmailRule = "Format email belum benar";

  ProfileGateScreenState(Auth auth, api::Profile profile, api::AuthMethods methods, std::function<void()> onDone,
                         std::function<void()> onLogout, Hooks hooks = {});

  // 2 to 100 characters once trimmed, no "@", and not only digits (8 or more) once "+", "-" and
  // white space are removed: neither an e-mail address nor a phone number.
  static bool nameValid(const std::string& name);
  // At least 9 digits.
  static bool phoneValid(const std::string& phone);

  const api::Profile& profile() const { return profile_; }
  bool needName() const { return profile_.needsProfile; }
  bool needPhone() const { return profile_.needsPhone; }
  bool emailRequired() const { return profile_.needsEmail && !methods_.wa; }
  bool passwordNeeded() const { return justVerified_ && emailRequired() && !profile_.hasPassword; }
  bool valid() const;
  bool emailCardShown() const { return emailRequired() || needName() || verifiedEmail_.has_value(); }

  // The inputs, as typed.
  std::string name, phone, email, code, password;
  void setField(std::string& field, std::string text);
  // An edit that leaves 6 characters verifies at once.
  void setCode(std::string text);

  const std::optional<std::string>& verifiedEmail() const { return verifiedEmail_; }
  // None: not started; false: entering the address; true: the code was sent.
  std::optional<bool> emailStep() const { return emailStep_; }
  bool justVerified() const { return justVerified_; }

  void startEmail();   // "Pasang email"
  void cancelEmail();  // "Batal": the typed address stays
  void changeEmail();  // "Ganti email": the code emptied
  // "Kirim kode" and the e-mail field's submit; nothing while busy.
  Task<void> sendCode();
  // "Verifikasi" and the sixth character; nothing while busy or without 6 characters.
  Task<void> verifyCode();
  // "Simpan & lanjut": name, password, phone in that order, the claim alert, then onDone.
  Task<void> save();
  // "Keluar", at once; nothing while busy.
  void logout();

private:
  Auth auth_;
  api::Profile profile_;
  api::AuthMethods methods_;
  std::function<void()> onDone_, onLogout_;
  Hooks hooks_;
  std::optional<std::string> verifiedEmail_;
  std::optional<bool> emailStep_;
  bool justVerified_ = false;
};

class ProfileGateScreen : public Gtk::Box {
public:
  ProfileGateScreen(Auth auth, api::Profile profile, api::AuthMethods methods, std::function<void()> onDone,
                    std::function<void()> onLogout);
  ~ProfileGateScreen() override;
  // True when the profile needs a name or a phone, or an e-mail while WhatsApp sign-in is off.
  static bool isNeeded(const api::Profile& profile, const api::AuthMethods& methods);

  ProfileGateScreenState& state() { return state_; }
  Gtk::Button& logoutButton() { return *logout_; }
  Gtk::Button& saveButton() { return *save_; }
  Gtk::Label& titleLabel();
  Gtk::Label& subtitleLabel();
  Gtk::Entry& nameEntry() { return name_; }
  Gtk::Entry& phoneEntry() { return phone_; }
  Gtk::Entry& emailEntry() { return email_; }
  Gtk::Entry& passwordEntry() { return password_; }
  OtpCodeField& codeField() { return *codeField_; }
  Gtk::Widget& nameRow() { return *nameRow_; }
  Gtk::Widget& phoneRow() { return *phoneRow_; }
  Gtk::Widget& claimNotice() { return *claimNotice_; }
  Gtk::Widget& emailCard() { return *emailCard_; }
  Gtk::Label& emailHeading() { return *emailHeading_; }
  Gtk::Label& emailExplanation() { return *emailExplain_; }
  Gtk::Button& attachButton() { return *attach_; }
  Gtk::Button& sendCodeButton() { return *sendCode_; }
  Gtk::Button& cancelButton() { return *cancel_; }
  Gtk::Label& codeSentLabel() { return *codeSent_; }
  Gtk::Button& verifyButton() { return *verify_; }
  Gtk::Button& changeEmailButton() { return *changeEmail_; }
  Gtk::Widget& verifiedRow() { return *verifiedRow_; }
  Gtk::Label& verifiedLabel() { return *verifiedLabel_; }
  Gtk::Widget& passwordRow() { return *passwordRow_; }
  Gtk::Label& errorLabel() { return *error_; }
  bool saveBusyShown() const;

private:
  void build();
  void refresh();

  Glib::RefPtr<Gtk::EntryBuffer> codeBuffer_ = Gtk::EntryBuffer::create();
  ProfileGateScreenState state_;
  bool syncing_ = false;
  Gtk::Entry name_, phone_, email_, password_;
  Gtk::Spinner saveSpinner_;
  AuthBrandHeader* header_ = nullptr;
  OtpCodeField* codeField_ = nullptr;
  Gtk::Button *logout_ = nullptr, *save_ = nullptr, *attach_ = nullptr, *sendCode_ = nullptr, *cancel_ = nullptr,
              *verify_ = nullptr, *changeEmail_ = nullptr;
  Gtk::Label *saveLabel_ = nullptr, *emailHeading_ = nullptr, *emailExplain_ = nullptr, *codeSent_ = nullptr,
             *verifiedLabel_ = nullptr, *error_ = nullptr;
  Gtk::Widget *nameRow_ = nullptr, *phoneRow_ = nullptr, *claimNotice_ = nullptr, *emailCard_ = nullptr,
              *stepStart_ = nullptr, *stepAddress_ = nullptr, *stepCode_ = nullptr, *verifiedRow_ = nullptr,
              *passwordRow_ = nullptr;
};

}  // namespace td
