#pragma once
// The signed-in application: the four tabs, kept alive for the shell's whole life, behind the
// floating navigation bar. Tab changes go through the context's mainShellTabRequest.
#include <gtkmm/box.h>

#include <functional>
#include <memory>

#include "frame/main_shell_state.h"
#include "groups/org_invites.h"
#include "ui/app_context.h"

namespace td {

class HomeScreen;
namespace ui {
class GlassNav;
}

class MainShell : public Gtk::Box, private MainShellHost, private OrgInvitesHost {
public:
  MainShell(const AppContext& context, std::function<void()> onLogout);
  ~MainShell() override;

  MainShellState& state();
  ui::GlassNav& nav();
  HomeScreen& home();
  // The tab screen shown now.
  Gtk::Widget* visibleTab();

  struct Impl;

private:
  // MainShellHost
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
  void openInvitations() override;
  // OrgInvitesHost
  Task<std::optional<bool>> askOrgInvite(api::OrgInvite invite) override;
  Task<void> openGroup(std::int64_t groupId) override;

  std::unique_ptr<Impl> impl_;
};

}  // namespace td
