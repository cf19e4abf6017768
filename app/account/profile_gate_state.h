#pragma once
// The profile gate's logic, without widgets: what the account lacks (a name, a WhatsApp number, an
// e-mail confirmed with a code, a password when that e-mail becomes the only way in), the rules, and
// the saves in order.
#include <optional>
#include <string>

#include "account/form_state.h"
#include "api/models/profile.h"
#include "auth/auth.h"
#include "core/task.h"
#include "ui/screen_host.h"

namespace td {

// The view's side of the gate.
class ProfileGateHost : public ui::ScreenHost {
public:
  // The claim alert; ends once it is closed.
  virtual Task<void> showClaimPending() = 0;
  // Everything is saved: back to the root, which reads the profile again (this state may be gone
  // when it returns).
  virtual void done() = 0;
  // "Keluar": the session ends.
  virtual void logout() = 0;
};

class ProfileGateScreenState : public FormState {
public:
  ProfileGateScreenState(Auth auth, api::Profile profile, api::AuthMethods methods, ProfileGateHost& host);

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
  // "Simpan & lanjut": name, password, phone in that order, the claim alert, then the host's done().
  Task<void> save();
  // "Keluar", at once; nothing while busy.
  void logout();

private:
  Auth auth_;
  api::Profile profile_;
  api::AuthMethods methods_;
  ProfileGateHost& host_;
  std::optional<std::string> verifiedEmail_;
  std::optional<bool> emailStep_;
  bool justVerified_ = false;
};

}  // namespace td
