#pragma once
// The profile gate: the root's whole screen while the account lacks what the service asks for (a
// name, a WhatsApp number, an e-mail confirmed with a code, and a password when that e-mail becomes
// the only way in). No way back: "Keluar" signs out, "Simpan & lanjut" sends what is missing and
// hands back to the root, which reads the profile again. The logic is in profile_gate_state.h.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <optional>
#include <string>

#include "account/profile_gate_state.h"
#include "api/models/profile.h"
#include "auth/auth.h"

namespace td {

class AuthBrandHeader;
class AuthField;
class OtpCodeField;

class ProfileGateScreen : public Gtk::Box, private ProfileGateHost {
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
  bool shown() const override { return true; }  // the state goes with the screen
  void rebuild() override;
  void showMessage(std::string text) override;
  Task<void> showClaimPending() override;
  void done() override;
  void logout() override;
  void build();

  std::function<void()> onDone_, onLogout_;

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
