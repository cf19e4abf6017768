/*
 * Keeps the home page's data and carries out what the user does with a task. A reload starts two
 * independent requests, one for the reading card and one for the task list, and each redraws the
 * page when it arrives. Opening a task waits for the detail page's result and may go on to reading
 * or giving back, which end in a reload when they go through. Code that resumes after an await
 * tests the live token before it touches members or the host, since the object may be gone by
 * then.
 */
#include "frame/home_state.h"

#include <algorithm>

#include "api/base.h"
#include "api/groups.h"
#include "api/personal.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/scheduler.h"
#include "mushaf/pending_coverage.h"
#include "mushaf/surah_names.h"

namespace td {

// The first loop only counts, so the second can fill the vector without reallocating. Order is
// kept, and heroIndex picks by it. The group name is copied because several tasks may need it.
std::vector<HomePair> flattenTasks(std::vector<api::TugasGroup> groups) {
  std::vector<HomePair> out;
  std::size_t n = 0;
  for (const auto& g : groups) n += g.tugas.size();
  out.reserve(n);
  for (auto& g : groups)
    for (auto& t : g.tugas) out.push_back(HomePair{g.grup, std::move(t)});
  return out;
}

bool isGagal(const api::TugasItem& task) { return task.status == "gagal"; }

// The first pass skips "gagal" tasks and the second accepts them: finished, gagal, open gives 2;
// finished, gagal gives 1; an empty or fully finished list gives none.
std::optional<std::size_t> heroIndex(const std::vector<HomePair>& pairs) {
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (!pairs[i].task.selesai && !isGagal(pairs[i].task)) return i;
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (!pairs[i].task.selesai) return i;
  return std::nullopt;
}

std::string pageLabel(const api::TugasItem& task) {
  std::string out = "Halaman " + std::to_string(task.pageStart);
  if (task.pageEnd != task.pageStart) out += "\u2013" + std::to_string(task.pageEnd);
  return out;
}

std::string verseLabel(const api::TugasItem& task) {
  return surahAyahLatin(task.surahStart, task.ayahStart, task.surahEnd, task.ayahEnd);
}

// 45 gives 0.45, 130 is cut to 1 and -5 gives 0. The test is negated because std::min would let
// NaN through.
double progressFraction(double persen) {
  const double f = persen / 100.0;
  if (!(f > 0)) return 0;  // NaN too
  return std::min(f, 1.0);
}

// auth_ is read from context_ because the parameter has been moved from by then, so context_ must
// be declared before auth_.
HomeScreenState::HomeScreenState(AppContext context, std::function<void()> onLogout, HomeHost& host)
    : context_(std::move(context)), auth_(context_.auth), onLogout_(std::move(onLogout)), host_(host) {}

HomeScreenState::~HomeScreenState() { dispose(); }

void HomeScreenState::start() {
  reload();
  revision_ = context_.signals->dataRevision.listen([this](const std::int64_t&) {
    if (here()) {
      reload();
    }
  });
}

void HomeScreenState::dispose() { revision_ = Subscription(); }

bool HomeScreenState::here() const { return live_.alive() && host_.shown(); }

void HomeScreenState::reload() {
  // Makes the answers to earlier list requests outdated. pairs_ is left alone, so the old tasks
  // stay until the new answer.
  ++generation_;
  load_ = Load::pending;
  error_.clear();
  host_.rebuild();
  spawn(loadNgaji(), "[home]");
  spawn(loadTasks(generation_), "[home]");
}

Task<void> HomeScreenState::loadNgaji() {
  auto weak = live_.weak();
  std::optional<api::NgajiSendiri> fetched;
  // On a failure the card keeps its last state.
  if (co_await attempt(api::fetchNgaji(auth_), fetched)) co_return;
  if (!weak || !host_.shown()) co_return;
  ngaji_ = *fetched;
  host_.rebuild();
  host_.ngajiArrived(*ngaji_);
}

Task<void> HomeScreenState::loadTasks(std::uint64_t generation) {
  auto weak = live_.weak();
  std::vector<api::TugasGroup> groups;
  std::exception_ptr failure;
  bool answered = false;
  try {
    auto t = api::fetchAssignments(auth_);
    groups = co_await t;
    answered = true;
  } catch (const Unauthorized&) {
    // Counts as an empty list; the logout comes once this frame is drawn (idle work runs after
    // GTK's redraw, which has the higher priority).
    if (weak)
      postIdle([alive = live_.weak(), logout = onLogout_] {
        if (alive && logout) logout();
      });
  } catch (...) {
    failure = std::current_exception();
  }
  // After two quick reloads the requests carry 1 and 2; the answer to 1 finds generation_ at 2 and
  // is dropped, whichever comes first.
  if (!weak || generation != generation_) co_return;
  if (failure) {
    load_ = Load::failed;
    error_ = shownText(failure);
    pairs_.clear();
  } else {
    // Also reached after Unauthorized, with no groups and answered still false, so no kept reading
    // is sent then.
    load_ = Load::done;
    pairs_ = flattenTasks(std::move(groups));
    // The service answers again: a reading kept through an outage need not wait for the next one.
    if (answered) PendingCoverage::sendKept(context_);
  }
  // The result is stored even while the page is hidden; only the redraw needs it shown.
  if (host_.shown()) host_.rebuild();
}

bool HomeScreenState::tartilOn(const api::TugasItem& task) const {
  if (task.tartilRequired) return true;
  auto it = tartilOverrides_.find(task.id);
  return it != tartilOverrides_.end() && it->second;
}

Task<void> HomeScreenState::openTask(api::TugasItem task, std::string grup) {
  auto weak = live_.weak();
  std::function<void(bool)> onTartilChanged;
  // A task that requires tartil gets an empty callback, because tartilOn ignores overrides for it.
  if (!task.tartilRequired) {
    onTartilChanged = [this, weak, id = task.id](bool on) {
      if (!weak) return;
      tartilOverrides_[id] = on;
      host_.rebuild();
    };
  }
  auto result = co_await host_.openTaskDetail(task, grup, tartilOn(task), std::move(onTartilChanged));
  if (!weak || !host_.shown()) co_return;
  if (result == "read") {
    co_await readTask(std::move(task));
  } else if (result == "delete") {
    co_await deleteTask(std::move(task));
  }
}

Task<void> HomeScreenState::readTask(api::TugasItem task) {
  auto weak = live_.weak();
  // Asked again, as the setting may have changed while the detail page was open.
  const bool tartil = tartilOn(task);
  if (tartil && context_.settings->engine != EngineMode::onDevice) {
    if (here()) host_.showMessage(kTartilNeedsModel);
    co_return;
  }
  ReadingArgs request;
  request.pageStart = static_cast<int>(task.pageStart);
  request.pageEnd = static_cast<int>(task.pageEnd);
  request.assignmentId = task.id;
  request.tartil = tartil;
  // Without a current configuration the scores keep the defaults of ReadingArgs.
  if (const auto& config = context_.config->current) {
    request.goldScore = config->tajwidGoldScore;
    request.redScore = config->tajwidRedScore;
  }
  co_await host_.openReading(request);
  if (weak && host_.shown()) reload();
}

Task<void> HomeScreenState::deleteTask(api::TugasItem task) {
  auto weak = live_.weak();
  auto answer = co_await host_.confirmGiveBack(
      "Hapus tugas ini?", verseLabel(task) +
                              " keluar dari daftarmu dan bisa diambil anggota lain. Bacaan yang sudah tercatat "
                              "tetap tersimpan.");
  // An empty answer counts as no.
  if (!answer.value_or(false) || !weak || !host_.shown()) co_return;
  const auto failure = co_await attempt(api::unclaimTask(auth_, task.id));
  if (!weak || !host_.shown()) co_return;
  if (failure) {
    host_.showMessage("Gagal menghapus tugas: " + shownText(failure));
    co_return;
  }
  reload();
}

}  // namespace td
