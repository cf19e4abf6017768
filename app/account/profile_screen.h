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

#include "account/profile_state.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/keys.h"

namespace td {

namespace ui {
class BusyOverlay;
class Navigator;
}  // namespace ui

class ProfileScreen : public Gtk::Box, private ProfileHost {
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
  // ProfileHost
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
  Task<std::optional<std::string>> photoMenu(bool canRemove) override;
  Task<std::optional<ui::PickedImage>> crop(ui::PickedImage image) override;
  Task<std::optional<std::string>> askName(std::string current) override;
  Task<std::optional<std::string>> phoneDialog(bool wa) override;
  Task<bool> askEmailCode() override;
  Task<std::optional<std::string>> emailDialog() override;
  Task<std::optional<bool>> passwordDialog(bool hasPassword) override;
  Task<void> claimAlert() override;
  void openEngineSetup() override;
  Task<void> confirmLogout(std::function<void()> onLogout) override;
  Task<void> confirmDeleteAccount(std::function<void()> onLogout) override;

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
  // A change reloads the profile and draws the rows anew: the keyboard stays on the row it was on.
  ui::FocusKeeper focusKeeper_{*this};
  LiveToken live_;
};

}  // namespace td
