#pragma once
// Pending organisation invitations, asked once per main shell: one dialog per invitation (later,
// decline, accept); after an acceptance the group's page opens and is waited for.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

#include "api/models/org.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/screen_context.h"

namespace td {

// The dialog's texts for one invitation.
struct OrgInviteTexts {
  std::string title;
  std::string intro;
  std::string perDay, never, revoke;
  std::string why;
};
OrgInviteTexts orgInviteTexts(const api::OrgInvite& invite);

class OrgInviteDialogState {
public:
  // `close` ends the dialog with true (accepted) or false (later, declined); `changed` rebuilds.
  OrgInviteDialogState(Auth auth, api::OrgInvite invite, std::function<void(bool)> close,
                       std::function<void()> changed);
  bool busy() const { return busy_; }
  const std::optional<std::string>& error() const { return error_; }
  // action: "later", "decline" or "accept". A failure stays in the dialog, in its full text form.
  Task<void> answer(std::string action);

private:
  Auth auth_;
  api::OrgInvite invite_;
  std::function<void(bool)> close_;
  std::function<void()> changed_;
  bool busy_ = false;
  std::optional<std::string> error_;
  LiveToken live_;
};

class OrgInviteDialog : public Gtk::Box {
public:
  OrgInviteDialog(Auth auth, api::OrgInvite invite);
  OrgInviteDialogState& state() { return state_; }
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label& introLabel() { return *intro_; }
  Gtk::Label& errorLabel() { return *error_; }
  Gtk::Button& laterButton() { return *later_; }
  Gtk::Button& declineButton() { return *decline_; }
  Gtk::Button& acceptButton() { return *accept_; }

private:
  void close(bool accepted);
  void update();

  OrgInviteDialogState state_;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* intro_ = nullptr;
  Gtk::Label* error_ = nullptr;
  Gtk::Button* later_ = nullptr;
  Gtk::Button* decline_ = nullptr;
  Gtk::Button* accept_ = nullptr;
};

// Returns when every invitation is handled, or as soon as the context is gone.
Task<void> showOrgInvites(ScreenContext context, AppContext app);

}  // namespace td
