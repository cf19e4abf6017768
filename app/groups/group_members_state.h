#pragma once
// The members screen's logic, without widgets: the members as last read (kept fresh by the data
// revision), the two sections, and making and removing koordinators through the group-action
// convention. The view (group_members_screen.h) is the host that asks and picks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/groups.h"
#include "core/observable.h"
#include "groups/group_actions.h"
#include "ui/app_context.h"

namespace td {

// The koordinators, creators before the others, each kind in the order received.
std::vector<api::GroupMemberLite> koordinatorsOf(const std::vector<api::GroupMemberLite>& members);
// The members who are not koordinators, in the order received.
std::vector<api::GroupMemberLite> ordinaryMembersOf(const std::vector<api::GroupMemberLite>& members);

// The view's side of the screen.
class GroupMembersHost : public ui::ScreenHost {
public:
  virtual Task<bool> confirm(std::string message, std::string confirmLabel, std::string title) = 0;
  // The koordinator picker over these candidates; nothing when closed without a choice.
  virtual Task<std::optional<api::GroupMemberLite>> pickManager(std::vector<api::GroupMemberLite> candidates) = 0;
};

class GroupMembersScreenState : public GroupActionsMixin {
public:
  GroupMembersScreenState(const AppContext& context, std::int64_t groupId, GroupMembersHost& host);
  ~GroupMembersScreenState() override;
  void start();
  void dispose();
  void reload();

  const std::optional<std::vector<api::GroupMemberLite>>& members() const { return members_; }
  bool loading() const { return loading_; }
  const std::optional<std::string>& error() const { return error_; }
  std::uint64_t contentVersion() const { return version_; }

  Task<void> promote(api::GroupMemberLite member);
  Task<void> demote(api::GroupMemberLite member);
  Task<void> pickManager();

private:
  Task<void> load(std::uint64_t generation);

  Auth auth_;
  std::int64_t groupId_;
  GroupMembersHost& host_;
  std::optional<std::vector<api::GroupMemberLite>> members_;
  bool loading_ = false;
  std::optional<std::string> error_;
  std::uint64_t generation_ = 0;
  std::uint64_t version_ = 0;
  Subscription revision_;
  LiveToken live_;
};

}  // namespace td
