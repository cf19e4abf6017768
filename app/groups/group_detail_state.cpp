/*
 * Runs the requests behind a group page and tells the host when to redraw. On success both loaders
 * store their answer, raise contentVersion_ and ask for a rebuild; a change of the data revision
 * starts them again. Claiming followed by reading has its own path here, while joining,
 * unclaiming, kicking and deleting are handed to runAction. Coroutines that touch the object after
 * a wait take a weak token beforehand and test it afterwards, since the page may close meanwhile.
 */
#include "groups/group_detail_state.h"

#include "api/groups.h"
#include "api/khatam.h"
#include "core/attempt.h"
#include "core/errors.h"

namespace td {

GroupDetailScreenState::GroupDetailScreenState(const AppContext& context, std::int64_t groupId, GroupDetailHost& host)
    : GroupActionsMixin(host, context.signals), auth_(context.auth), groupId_(groupId), host_(host) {}

GroupDetailScreenState::~GroupDetailScreenState() { dispose(); }

void GroupDetailScreenState::start() {
  reload();
  // A change announced while the page is not shown starts no request.
  revision_ = signals()->dataRevision.listen([this](const std::int64_t&) {
    if (shown()) reload();
  });
}

void GroupDetailScreenState::dispose() { revision_ = Subscription(); }

void GroupDetailScreenState::reload() {
  // Two quick reloads take the numbers 1 and 2; if answer 1 arrives last, 1 != 2 and it is dropped
  // without touching loading_, group_ or error_.
  const std::uint64_t generation = ++generation_;
  loading_ = true;
  spawn(loadGroup(generation), "[group]");
  spawn(loadHistory(), "[group]");
  // contentVersion_ stays as it is: this redraw is for loading_, not for new list content.
  if (shown()) host_.rebuild();
}

Task<void> GroupDetailScreenState::loadGroup(std::uint64_t generation) {
  auto weak = live_.weak();
  std::optional<api::GroupDetail> loaded;
  const auto failure = co_await attempt(api::groupDetail(auth_, groupId_), loaded);
  // Only the latest request is shown.
  if (!weak || generation != generation_) co_return;
  loading_ = false;
  if (failure) {
    error_ = errText(failure);
    // With the group gone, actionOf() offers nothing and join() and openTaskSheet() return at once
    // until a later load succeeds.
    group_.reset();
  } else {
    error_.reset();
    group_ = std::move(loaded);
  }
  ++contentVersion_;
  if (shown()) host_.rebuild();
}

Task<void> GroupDetailScreenState::loadHistory() {
  auto weak = live_.weak();
  std::vector<api::KhatamCycle> cycles;
  try {
    auto request = api::fetchKhatamHistory(auth_, groupId_);
    cycles = co_await request;
  } catch (...) {
    co_return;  // the periods stay as they were
  }
  if (!weak || !shown()) co_return;
  cycles_ = std::move(cycles);
  ++contentVersion_;
  host_.rebuild();
}

void GroupDetailScreenState::setOnlyAvailable(bool only) {
  onlyAvailable_ = only;
  // The filter changes no loaded data, so only the raised version tells the view that its rows are
  // out of date.
  ++contentVersion_;
  host_.rebuild();
}

std::int64_t GroupDetailScreenState::myId() const { return auth_.userId().value_or(-1); }

const api::Claimer* GroupDetailScreenState::myClaim(const api::GroupTask& task) const { return task.claimerOf(myId()); }

std::optional<TaskAction> GroupDetailScreenState::actionOf(const api::GroupTask& task) const {
  if (!group_) return std::nullopt;
  return actionFor(*group_, task, myId());
}

Task<void> GroupDetailScreenState::doAction(api::GroupTask task, TaskAction action) {
  if (busy()) co_return;
  // Reading opens the user's own claim, not the whole task: with task pages 1 to 20 and a claim on
  // 5 to 8, it opens 5 to 8. Any other action claims the task's full range first.
  if (action == TaskAction::baca) {
    const api::Claimer* claim = myClaim(task);
    if (!claim) co_return;
    auto read = readRange(claim->pageStart, claim->pageEnd, task.id);
    co_await read;
    co_return;
  }
  auto claim = claimAndRead(std::move(task));
  co_await claim;
}

Task<void> GroupDetailScreenState::claimAndRead(api::GroupTask task) {
  auto weak = live_.weak();
  // Taken before the wait, because the bump after the claim must work even when this object is
  // gone.
  auto signals = this->signals();
  setBusy(true);
  host_.rebuild();
  std::exception_ptr failure;
  try {
    auto claim = api::claimTask(auth_, task.id, task.pageStart, task.pageEnd);
    co_await claim;
    // The claim stands on the service whether or not the page is still there: the home tab and
    // the other group screens must see it.
    signals->bumpDataRevision();
    if (!weak || !host_.shown()) co_return;
    // Busy ends before the reading opens; otherwise the page would stay blocked until the reader
    // is closed, as readRange() waits for that.
    setBusy(false);
    host_.rebuild();
    auto read = readRange(task.pageStart, task.pageEnd, task.id);
    co_await read;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !weak || !host_.shown()) co_return;
  showMessage(errText(failure));
  setBusy(false);
  // reload() also redraws, which is what makes the cleared busy state visible.
  reload();
}

Task<void> GroupDetailScreenState::readRange(std::int64_t pageStart, std::int64_t pageEnd, std::int64_t taskId) {
  auto weak = live_.weak();
  ReadingArgs request;
  request.pageStart = static_cast<int>(pageStart);
  request.pageEnd = static_cast<int>(pageEnd);
  request.assignmentId = taskId;
  request.tartil = false;
  request.personal = false;
  auto reading = host_.openReading(request);
  co_await reading;
  // Reading may have changed the progress, so the tasks are fetched again once the reader closes.
  if (weak && host_.shown()) reload();
}

Task<void> GroupDetailScreenState::join() {
  if (busy() || !group_) co_return;
  // The action carries its own copies of the login and id, so it does not reach back into group_,
  // which a reload may replace.
  auto run = runAction([auth = auth_, id = group_->id]() { return api::joinGroup(auth, id); });
  co_await run;
}

Task<void> GroupDetailScreenState::openTaskSheet(api::GroupTask task) {
  if (!group_) co_return;
  auto weak = live_.weak();
  // Worked out before the sheet opens: the choice is then carried out as the sheet offered it,
  // even if a reload changes group_ meanwhile.
  const auto action = actionOf(task);
  const bool hasClaim = myClaim(task) != nullptr;
  auto sheet = host_.showTaskSheet(taskSheetModel(*group_, task, action, hasClaim, myId()));
  const auto choice = co_await sheet;
  if (!choice || !weak || !host_.shown()) co_return;
  if (choice->kind == "share") {
    auto share = host_.shareFromRow(taskShareText(task), task.id);
    co_await share;
  } else if (choice->kind == "unclaim") {
    // Giving up one's own claim runs without a question; kick and delete ask first.
    auto run = runAction([auth = auth_, id = task.id]() { return api::unclaimTask(auth, id); });
    co_await run;
  } else if (choice->kind == "delete") {
    auto del = deleteTask(std::move(task));
    co_await del;
  } else if (choice->kind == "kick" && choice->claim) {
    auto kicked = kick(std::move(task), *choice->claim);
    co_await kicked;
  } else if (choice->kind == "action" && action) {
    auto act = doAction(std::move(task), *action);
    co_await act;
  }
}

Task<void> GroupDetailScreenState::kick(api::GroupTask task, api::Claimer claim) {
  auto weak = live_.weak();
  auto ask = host_.confirm(kickMessage(claim), "Keluarkan", "Keluarkan pembaca?");
  const bool yes = co_await ask;
  if (!yes || !weak) co_return;
  auto run = runAction([auth = auth_, id = task.id, uid = claim.uid]() { return api::kickClaim(auth, id, uid); });
  co_await run;
}

Task<void> GroupDetailScreenState::deleteTask(api::GroupTask task) {
  auto weak = live_.weak();
  auto ask = host_.confirm(deleteTaskMessage(task), "Hapus", "Hapus tugas?");
  const bool yes = co_await ask;
  if (!yes || !weak) co_return;
  // groupId_ is used rather than group_->id, as a failed reload can empty group_ while the
  // question is open.
  auto run = runAction([auth = auth_, group = groupId_,
                        id = task.id]() { return api::deleteGroupTask(auth, group, id); },
                       std::string("Menghapus tugas\u2026"));
  co_await run;
}

}  // namespace td
