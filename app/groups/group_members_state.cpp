/*
 * Loads a group's members and runs the changes to who is a koordinator. Every reload takes a new
 * generation number, and only the load with the latest number may store its outcome and raise the
 * content version, which tells the view to build its lists again. Promoting and demoting go
 * through runAction and return at once when another action is running. A weak token taken before
 * each wait guards the members afterwards.
 */
#include "groups/group_members_state.h"

#include "api/groups.h"
#include "core/attempt.h"

namespace td {

std::vector<api::GroupMemberLite> koordinatorsOf(const std::vector<api::GroupMemberLite>& members) {
  // Creators first; either kind in the order received.
  std::vector<api::GroupMemberLite> out;
  // Two passes over the list: from koordinator A, creator and koordinator B, and ordinary member
  // C, the first adds B, the second adds A, and C is left out.
  for (bool creators : {true, false})
    for (const auto& m : members)
      if (m.isKoordinator() && m.isCreator == creators) out.push_back(m);
  return out;
}

std::vector<api::GroupMemberLite> ordinaryMembersOf(const std::vector<api::GroupMemberLite>& members) {
  std::vector<api::GroupMemberLite> out;
  for (const auto& m : members)
    if (!m.isKoordinator()) out.push_back(m);
  return out;
}

namespace {

// The promotion, then its message while the screen is still there.
Task<void> promoteAndSay(Auth auth, std::int64_t groupId, std::int64_t userId, std::function<void()> done) {
  auto call = api::promoteGroupManager(std::move(auth), groupId, userId);
  // A failed call throws past done(), so success is not announced.
  co_await call;
  done();
}

}  // namespace

GroupMembersScreenState::GroupMembersScreenState(const AppContext& context, std::int64_t groupId,
                                                 GroupMembersHost& host)
    : GroupActionsMixin(host, context.signals), auth_(context.auth), groupId_(groupId), host_(host) {}

GroupMembersScreenState::~GroupMembersScreenState() { dispose(); }

void GroupMembersScreenState::start() {
  reload();
  revision_ = signals()->dataRevision.listen([this](const std::int64_t&) {
    if (shown()) reload();
  });
}

void GroupMembersScreenState::dispose() { revision_ = Subscription(); }

void GroupMembersScreenState::reload() {
  const std::uint64_t generation = ++generation_;
  // Set before the load is spawned; set afterwards, it would stay true if the load finished at
  // once.
  loading_ = true;
  spawn(load(generation), "[members]");
  if (shown()) host_.rebuild();
}

Task<void> GroupMembersScreenState::load(std::uint64_t generation) {
  auto weak = live_.weak();
  std::optional<std::vector<api::GroupMemberLite>> loaded;
  const auto failure = co_await attempt(api::fetchGroupMembers(auth_, groupId_), loaded);
  // If load 1 answers after load 2 has begun, 1 no longer equals generation_ and its result is
  // dropped, leaving loading_ true for load 2. The token comes first because generation_ is a
  // member.
  if (!weak || generation != generation_) co_return;
  loading_ = false;
  if (failure) {
    error_ = errText(failure);
    // A failure discards the old list too, so pickManager() does nothing until a load succeeds.
    members_.reset();
  } else {
    error_.reset();
    members_ = std::move(loaded);
  }
  ++version_;
  if (shown()) host_.rebuild();
}

Task<void> GroupMembersScreenState::promote(api::GroupMemberLite member) {
  if (busy()) co_return;
  auto weak = live_.weak();
  auto run = runAction([this, weak, auth = auth_, group = groupId_, member]() {
    return promoteAndSay(auth, group, member.id, [this, weak, name = member.displayName] {
      if (weak) showMessage(name + " kini koordinator grup ini.");
    });
  });
  co_await run;
}

Task<void> GroupMembersScreenState::demote(api::GroupMemberLite member) {
  if (busy()) co_return;
  auto weak = live_.weak();
  auto ask = host_.confirm(member.displayName + " tak lagi jadi koordinator (tetap jadi anggota grup).", "Copot",
                           "Copot koordinator?");
  const bool yes = co_await ask;
  if (!yes || !weak) co_return;
  // This action captures values only and not `this`, so it can outlast the screen; it shows no
  // message of its own.
  auto run = runAction(
      [auth = auth_, group = groupId_, id = member.id]() { return api::removeGroupManager(auth, group, id); });
  co_await run;
}

Task<void> GroupMembersScreenState::pickManager() {
  if (busy() || !members_) co_return;
  auto weak = live_.weak();
  std::vector<api::GroupMemberLite> candidates;
  for (const auto& m : *members_)
    if (!m.isKoordinator()) candidates.push_back(m);
  auto pick = host_.pickManager(std::move(candidates));
  const auto chosen = co_await pick;
  if (!chosen || !weak) co_return;
  // promote() tests busy() again, so the choice is dropped if another action started while the
  // picker was open.
  auto run = promote(*chosen);
  co_await run;
}

}  // namespace td
