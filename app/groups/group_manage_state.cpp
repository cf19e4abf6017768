/*
 * Runs the group administration actions and keeps the group detail up to date. Each action returns
 * at once when another is running; adding and dividing then ask through the host and pass the
 * request to runAction. A coroutine here may resume after the screen has closed, so each one that
 * touches members after a wait takes a weak token beforehand and tests it first. A data revision
 * triggers refresh(), which replaces the detail and asks the host to redraw.
 */
#include "groups/group_manage_state.h"

#include "api/groups.h"

namespace td {

std::string replaceAllMessage(std::int64_t count, std::int64_t parts) {
  return "Semua " + std::to_string(count) + " tugas aktif akan dihapus dan diganti " + std::to_string(parts) +
         " bagian baru.\n\nTugas periode khatam yang sudah diarsipkan tetap aman.";
}

std::string autoDivideResultText(std::int64_t created, std::int64_t removed) {
  // With 30 created and 12 removed the text is "30 tugas dibuat, 12 tugas lama diganti."; with 0
  // removed the second half is left out.
  if (removed >= 1)
    return std::to_string(created) + " tugas dibuat, " + std::to_string(removed) + " tugas lama diganti.";
  return std::to_string(created) + " tugas dibuat.";
}

namespace {

// Page and surah/ayah bounds are both copied as they stand; nothing here chooses between them or
// checks them.
api::NewGroupTask toRequest(const NewTask& t) {
  api::NewGroupTask r;
  r.tartil = t.tartilRequired;
  r.note = t.note;
  r.dueDate = t.due;
  r.pageStart = t.pageStart;
  r.pageEnd = t.pageEnd;
  r.surahStart = t.surahStart;
  r.ayahStart = t.ayahStart;
  r.surahEnd = t.surahEnd;
  r.ayahEnd = t.ayahEnd;
  return r;
}

// The add action: the call, then its message while the screen is still there.
Task<void> addAndSay(Auth auth, std::int64_t groupId, NewTask task, std::function<void()> done) {
  auto add = api::addGroupTask(std::move(auth), groupId, toRequest(task));
  // If the call throws, done() is not reached and the exception passes to the awaiting caller, so
  // no success message appears.
  co_await add;
  done();
}

Task<void> divideAndSay(Auth auth, std::int64_t groupId, AutoDivide divide,
                        std::function<void(api::AutoDivideResult)> done) {
  auto call = api::autoDivideTasks(std::move(auth), groupId, divide.parts, divide.replace, divide.due);
  const auto result = co_await call;
  done(result);
}

}  // namespace

GroupManageScreenState::GroupManageScreenState(const AppContext& context, api::GroupDetail detail,
                                               GroupManageHost& host)
    : GroupActionsMixin(host, context.signals), auth_(context.auth), g_(std::move(detail)), host_(host) {}

GroupManageScreenState::~GroupManageScreenState() { dispose(); }

void GroupManageScreenState::start() {
  revision_ = signals()->dataRevision.listen([this](const std::int64_t&) { spawn(refresh(), "[manage]"); });
}

// The listener holds a bare `this`, so the subscription must not outlive this object; the
// destructor comes through here too.
void GroupManageScreenState::dispose() { revision_ = Subscription(); }

Task<void> GroupManageScreenState::refresh() {
  auto weak = live_.weak();
  std::optional<api::GroupDetail> fresh;
  try {
    auto request = api::groupDetail(auth_, g_.id);
    fresh = co_await request;
  } catch (...) {
    co_return;  // the last detail stays
  }
  // The token is tested before shown(), which needs a living object.
  if (!weak || !shown()) co_return;
  g_ = std::move(*fresh);
  host_.rebuild();
}

Task<void> GroupManageScreenState::addTask() {
  if (busy()) co_return;
  auto weak = live_.weak();
  auto ask = host_.askNewTask();
  const auto task = co_await ask;
  if (!task || !weak) co_return;
  auto run = runAction(
      [this, weak, auth = auth_, id = g_.id, t = *task]() {
        return addAndSay(auth, id, t, [this, weak] {
          if (weak) showMessage("Tugas ditambahkan.");
        });
      },
      std::string("Menambahkan tugas\u2026"));
  co_await run;
}

Task<void> GroupManageScreenState::autoDivide() {
  if (busy()) co_return;
  auto weak = live_.weak();
  // A refresh during the dialogs may replace g_, but the count in the question and the id in the
  // request still come from this copy.
  const api::GroupDetail group = g_;  // the whole flow uses the group as it is now
  const auto count = static_cast<std::int64_t>(group.tugas.size());
  auto ask = host_.askAutoDivide(count);
  const auto divide = co_await ask;
  if (!divide || !weak || !shown()) co_return;
  // With 12 tasks and replace chosen, the second question is asked; with 0 tasks nothing would be
  // lost, so it is skipped.
  if (divide->replace && count > 0) {
    auto confirm = host_.confirm(replaceAllMessage(count, divide->parts), "Ganti", "Ganti semua tugas?");
    const bool yes = co_await confirm;
    if (!yes || !weak) co_return;
  }
  auto run = runAction(
      [this, weak, auth = auth_, id = group.id, d = *divide]() {
        return divideAndSay(auth, id, d, [this, weak](api::AutoDivideResult r) {
          if (weak) showMessage(autoDivideResultText(r.created, r.removed));
        });
      },
      "Membuat " + std::to_string(divide->parts) + " tugas\u2026");
  co_await run;
}

Task<void> GroupManageScreenState::changePhoto() {
  if (busy()) co_return;
  auto change = changeGroupPhoto(auth_, g_.id, runner());
  co_await change;
}

}  // namespace td
