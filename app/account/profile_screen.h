#pragma once
// The user's own account ("Profil"): the photo, the display name, the WhatsApp number, the e-mail
// address and the password, each changed from here; sign-out and account deletion; and seven taps on
// the footer that open the model and data screen. The number, e-mail and password changes run in the
// account dialogs; a profile read answered 401 signs the user out.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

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
#include "ui/screen_context.h"

namespace td {

namespace ui {
class BusyOverlay;
}

// What the screen's logic asks of its view: the questions, dialogs and pages it opens.
class ProfileScreenHost {
public:
  virtual ~ProfileScreenHost() = default;
  virtual bool present() const = 0;
  virtual void changed() = 0;
  virtual void snack(const std::string& text) = 0;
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
  virtual void openEngineSetup() = 0;
  virtual ScreenContext context() = 0;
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

  ProfileScreenState(Auth auth, std::function<void()> onLogout, ProfileScreenHost& host);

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
  bool shown() const { return live_.alive() && host_.present(); }
  void snack(const std::string& text);
  void setBusy(bool busy);

  Auth auth_;
  std::function<void()> onLogout_;
  ProfileScreenHost& host_;
  std::optional<api::Profile> profile_;
  api::AuthMethods methods_;
  bool loading_ = true;
  bool busy_ = false;
  std::optional<std::string> error_;
  int tapCount_ = 0;
  LiveToken live_;
};

class ProfileScreen : public Gtk::Box, private ProfileScreenHost {
public:
  ProfileScreen(Auth auth, std::function<void()> onLogout);
  ~ProfileScreen() override;

  ProfileScreenState& state() { return *state_; }
  bool spinnerShown() const;
  Gtk::Label* errorLabel();
  // The content's parts; null while no content is shown.
  Gtk::Button* avatarButton() { return avatar_; }
  Gtk::Widget* avatarPicture() { return avatarPicture_; }
  Gtk::Label* nameLabel() { return name_; }
  struct RowView {
    ProfileChange change;
    Gtk::Label* label = nullptr;
    Gtk::Label* value = nullptr;
    Gtk::Button* row = nullptr;
    Gtk::Button* edit = nullptr;  // "Ubah"
  };
  const std::vector<RowView>& rowViews() const { return rows_; }
  const RowView* rowFor(ProfileChange change) const;
  Gtk::Button* logoutButton() { return logout_; }
  Gtk::Button* deleteButton() { return delete_; }
  Gtk::Button* footerButton() { return footer_; }
  ui::BusyOverlay* busyOverlay() { return overlay_; }

private:
  // ProfileScreenHost
  bool present() const override;
  void changed() override;
  void snack(const std::string& text) override;
  Task<std::optional<std::string>> photoMenu(bool canRemove) override;
  Task<std::optional<ui::PickedImage>> crop(ui::PickedImage image) override;
  Task<std::optional<std::string>> askName(std::string current) override;
  Task<std::optional<std::string>> phoneDialog(bool wa) override;
  Task<bool> askEmailCode() override;
  Task<std::optional<std::string>> emailDialog() override;
  Task<std::optional<bool>> passwordDialog(bool hasPassword) override;
  Task<void> claimAlert() override;
  void openEngineSetup() override;
  ScreenContext context() override { return ScreenContext{this, live_.weak()}; }

  void buildContent();
  void refreshBusy();
  ui::Navigator* navigator() const;

  Auth auth_;
  std::unique_ptr<ProfileScreenState> state_;
  Gtk::Stack views_;
  Gtk::Label* error_ = nullptr;
  Gtk::Box* column_ = nullptr;
  ui::BusyOverlay* overlay_ = nullptr;
  Gtk::Button* avatar_ = nullptr;
  Gtk::Widget* avatarPicture_ = nullptr;
  Gtk::Label* name_ = nullptr;
  std::vector<RowView> rows_;
  Gtk::Button *logout_ = nullptr, *delete_ = nullptr, *footer_ = nullptr;
  std::optional<api::Profile> shownProfile_;
  bool contentBuilt_ = false;
  LiveToken live_;
};

}  // namespace td
