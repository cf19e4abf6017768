#pragma once
// The organisation invitations asked over `page`, on its navigator, as the main shell asks them.
#include <gtkmm/widget.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "groups/org_invites.h"
#include "ui/app_context.h"
#include "ui/navigator.h"

namespace td::test {

struct InvitesOver : OrgInvitesHost {
  InvitesOver(Gtk::Widget& page, AppContext app) : page(page), app(std::move(app)) {}
  bool shown() const override { return ui::Navigator::of(page) != nullptr; }
  void rebuild() override {}
  void showMessage(std::string) override {}
  Task<std::optional<bool>> askOrgInvite(api::OrgInvite invite) override {
    return pushOrgInviteDialog(*ui::Navigator::of(page), app.auth, std::move(invite));
  }
  Task<void> openGroup(std::int64_t groupId) override { return pushGroupPage(*ui::Navigator::of(page), app, groupId); }
  Gtk::Widget& page;
  AppContext app;
};

}  // namespace td::test
