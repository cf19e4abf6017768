#pragma once
// Pending organisation invitations, asked once per main shell: one dialog per invitation (later,
// decline, accept); after an acceptance the group's page opens and is waited for.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <optional>
#include <string>

#include "api/models/org.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/screen_host.h"

namespace td {

// The dialog's texts for one invitation.
struct OrgInviteTexts {
  std::string title;
  std::string intro;
  std::string perDay, never, revoke;
  std::string why;
};
OrgInviteTexts orgInviteTexts(const api::OrgInvite& invite);

// The dialog's side of one invitation.
class OrgInviteDialogHost : public ui::ScreenHost {
public:
  // Ends the dialog with true (accepted) or false (later, declined).
  virtual void close(bool accepted) = 0;
};

class OrgInviteDialogState {
public:
  OrgInviteDialogState(Auth auth, api::OrgInvite invite, OrgInviteDialogHost& host);
  bool busy() const { return busy_; }
  const std::optional<std::string>& error() const { return error_; }
  // action: "later", "decline" or "accept". A failure stays in the dialog, in its full text form.
  Task<void> answer(std::string action);

private:
  Auth auth_;
  api::OrgInvite invite_;
  OrgInviteDialogHost& host_;
  bool busy_ = false;
  std::optional<std::string> error_;
  LiveToken live_;
};

// The dialog's outer size (text scrolling inside), the same for every invitation.
inline constexpr int kOrgInviteDialogWidth = 440, kOrgInviteDialogHeight = 520;

class OrgInviteDialog : public Gtk::Box, private OrgInviteDialogHost {
public:
  OrgInviteDialog(Auth auth, api::OrgInvite invite);
  OrgInviteDialogState& state() { return state_; }
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label& introLabel() { return *intro_; }
  Gtk::Label& errorLabel() { return *error_; }
  Gtk::Button& laterButton() { return *later_; }
  Gtk::Button& declineButton() { return *decline_; }
  Gtk::Button& acceptButton() { return *accept_; }

protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;

private:
  bool shown() const override { return true; }  // the state goes with the dialog
  void rebuild() override;
  void showMessage(std::string) override {}  // the error line says it all
  void close(bool accepted) override;

  OrgInviteDialogState state_;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* intro_ = nullptr;
  Gtk::Label* error_ = nullptr;
  Gtk::Button* later_ = nullptr;
  Gtk::Button* decline_ = nullptr;
  Gtk::Button* accept_ = nullptr;
};

// What the invitations ask of the screen they are shown over.
class OrgInvitesHost : public ui::ScreenHost {
public:
  // The dialog of one invitation: true when accepted; false or nothing otherwise.
  virtual Task<std::optional<bool>> askOrgInvite(api::OrgInvite invite) = 0;
  // The group's page; ends when it is closed.
  virtual Task<void> openGroup(std::int64_t groupId) = 0;
};

// One after the other; returns when every invitation is handled, or as soon as `alive` is gone or
// the host is no longer shown.
Task<void> showOrgInvites(OrgInvitesHost& host, LiveToken::Weak alive, Auth auth);

// The asks as a screen on `nav` carries them out: the dialog (not dismissed by a tap outside), and
// the group's page.
Task<std::optional<bool>> pushOrgInviteDialog(ui::Navigator& nav, Auth auth, api::OrgInvite invite);
Task<void> pushGroupPage(ui::Navigator& nav, AppContext app, std::int64_t groupId);

}  // namespace td
