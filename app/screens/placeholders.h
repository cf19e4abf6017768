#pragma once
// Screens of later parts of the application that the frame opens, with their final names and
// arguments. Until each lands it is a plain page showing its title, so every path of the frame can
// be walked.
#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "api/models/assignments.h"
#include "api/models/personal.h"
#include "api/models/profile.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "ui/kit.h"

namespace td {

// A page with a title bar (a back arrow when pushed) and its title in the middle.
class PlaceholderScreen : public Gtk::Box {
public:
  PlaceholderScreen(std::string title, bool pushed);
  const std::string& title() const { return title_; }

protected:
  // Where a subclass adds its few controls, under the title.
  Gtk::Box& body() { return *body_; }

private:
  std::string title_;
  Gtk::Box* body_ = nullptr;
};

// The profile gate: the root's whole screen while the account lacks what the service asks for.
class ProfileGateScreen : public PlaceholderScreen {
public:
  ProfileGateScreen(Auth auth, api::Profile profile, api::AuthMethods methods, std::function<void()> onDone,
                    std::function<void()> onLogout);
  // True when the profile needs a name or a phone, or an e-mail while WhatsApp sign-in is off.
  static bool isNeeded(const api::Profile& profile, const api::AuthMethods& methods);
  Gtk::Button& logoutButton() { return *logout_; }

private:
  Auth auth_;
  api::Profile profile_;
  api::AuthMethods methods_;
  std::function<void()> onDone_, onLogout_;
  Gtk::Button* logout_ = nullptr;
};

// The main shell's tabs 1 to 3.
class ExplorerScreen : public PlaceholderScreen {
public:
  explicit ExplorerScreen(Auth auth);

private:
  Auth auth_;
};

class LeaderboardScreen : public PlaceholderScreen {
public:
  LeaderboardScreen(Auth auth, std::function<void()> onLogout);

private:
  Auth auth_;
  std::function<void()> onLogout_;
};

class MenuScreen : public PlaceholderScreen {
public:
  MenuScreen(Auth auth, std::function<void()> onLogout);
  Gtk::Button& logoutButton() { return *logout_; }

private:
  Auth auth_;
  std::function<void()> onLogout_;
  Gtk::Button* logout_ = nullptr;
};

// Closes with "read", "delete" or nothing.
class TaskDetailScreen : public PlaceholderScreen {
public:
  TaskDetailScreen(Auth auth, api::TugasItem task, std::string groupName, bool tartilOn,
                   std::function<void(bool)> onTartilChanged);

private:
  Auth auth_;
  api::TugasItem task_;
  std::string groupName_;
  [[maybe_unused]] bool tartilOn_;
  std::function<void(bool)> onTartilChanged_;
};

class GroupDetailScreen : public PlaceholderScreen {
public:
  GroupDetailScreen(Auth auth, std::int64_t groupId);
  std::int64_t groupId() const { return groupId_; }

private:
  Auth auth_;
  std::int64_t groupId_;
};

class NotificationsScreen : public PlaceholderScreen {
public:
  explicit NotificationsScreen(Auth auth);

private:
  Auth auth_;
};

// The home tab's personal reading card: a card with its title.
class NgajiCard : public ui::CardBox {
public:
  NgajiCard(Auth auth, api::NgajiSendiri ngaji, std::function<void()> onChanged);
  std::string title() const { return "Ngaji Sendiri"; }

private:
  Auth auth_;
  api::NgajiSendiri ngaji_;
  std::function<void()> onChanged_;
};

// The khatam celebration.
class KhatamanScreen : public PlaceholderScreen {
public:
  KhatamanScreen(std::int64_t cycleNumber, std::optional<std::int64_t> hari);

private:
  [[maybe_unused]] std::int64_t cycleNumber_;
  std::optional<std::int64_t> hari_;
};

// Registration and password reset, pushed by the sign-in screen; each closes with true once it
// stored a session.
class RegisterScreen : public PlaceholderScreen {
public:
  explicit RegisterScreen(Auth auth);

private:
  Auth auth_;
};

class ForgotPasswordScreen : public PlaceholderScreen {
public:
  ForgotPasswordScreen(Auth auth, std::string initialEmail);
  const std::string& initialEmail() const { return initialEmail_; }

private:
  Auth auth_;
  std::string initialEmail_;
};

}  // namespace td
