#pragma once
// The profile screen's logic, without widgets: the profile and the sign-in methods as last read, the
// busy flag, the rows, and what each change does (the dialogs are the view's asks). A profile read
// answered 401 signs the user out.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/models/profile.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/icons.h"
#include "ui/image_pick.h"
#include "ui/screen_host.h"

namespace td {

// What the screen's logic asks of its view: the questions, dialogs and pages it opens.
class ProfileHost : public ui::ScreenHost {
public:
  // "pick" or "remove"; nothing when closed without a choice.
  virtual Task<std::optional<std::string>> photoMenu(bool canRemove) = 0;
  virtual Task<std::optional<ui::PickedImage>> crop(ui::PickedImage image) = 0;
  // The new name, trimmed; nothing without an answer.
  virtual Task<std::optional<std::string>> askName(std::string current) = 0;
  // The WhatsApp code dialog when `wa`, else the direct one.
  virtual Task<std::optional<std::string>> phoneDialog(bool wa) = 0;
  // "Pakai kode email" answered.
  virtual Task<bool> askEmailCode() = 0;
  virtual Task<std::optional<std::string>> emailDialog() = 0;
  virtual Task<std::optional<bool>> passwordDialog(bool hasPassword) = 0;
  virtual Task<void> claimAlert() = 0;
  // Pushes "Model & data"; nothing in the state waits for it to close.
  virtual void openEngineSetup() = 0;
  // The questions of signing out and deleting the account, and what follows a yes.
  virtual Task<void> confirmLogout(std::function<void()> onLogout) = 0;
  virtual Task<void> confirmDeleteAccount(std::function<void()> onLogout) = 0;
};

enum class ProfileChange { name, phone, email, password };

struct ProfileRow {
  ui::Icon icon;
  std::string label;
  std::string value;
  ProfileChange change;
};

class ProfileScreenState {
public:
  static constexpr int kSecretTaps = 7;

  ProfileScreenState(Auth auth, std::function<void()> onLogout, ProfileHost& host);

  // "+" before a number that begins with "62"; any other number as it is.
  static std::string prettyPhone(const std::string& phone);

  const std::optional<api::Profile>& profile() const { return profile_; }
  const api::AuthMethods& methods() const { return methods_; }
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& error() const { return error_; }
  int tapCount() const { return tapCount_; }

  std::string name() const { return profile_ ? profile_->name : std::string(); }
  std::optional<std::string> photoUrl() const;
  std::vector<ProfileRow> rows() const;

  Task<void> load();
  Task<void> photoMenu();
  Task<void> pickPhoto();
  Task<void> removePhoto();
  Task<void> editName();
  Task<void> change(ProfileChange which);
  Task<void> changePhone();
  Task<void> changeEmail();
  Task<void> changePassword();
  Task<void> logout();
  Task<void> deleteAccount();
  void onSecretTap();

private:
  bool shown() const { return live_.alive() && host_.shown(); }
  void showMessage(const std::string& text);
  void setBusy(bool busy);

  Auth auth_;
  std::function<void()> onLogout_;
  ProfileHost& host_;
  std::optional<api::Profile> profile_;
  api::AuthMethods methods_;
  bool loading_ = true;
  bool busy_ = false;
  std::optional<std::string> error_;
  int tapCount_ = 0;
  LiveToken live_;
};

}  // namespace td
