/*
 * Passes the screen's calls on to a shared State and implements that State's page turns, timers
 * and closing. A hit from the engine is queued for upload and journalled, then marked on the page;
 * a page turn anchors the engine to the new page's words; the tick either uploads what is waiting
 * or fetches progress. Running tasks hold the State by shared pointer, so it can outlive the
 * screen's object. After each wait they must therefore check again that the session is open and
 * the page unchanged. dispose() detaches the host first and leaves stopping and the last upload to
 * final work.
 */
#include "mushaf/reading_state_impl.h"

#include <algorithm>

#include "api/base.h"
#include "api/personal.h"
#include "core/final_work.h"
#include "core/log.h"
#include "mushaf/client_uuid.h"
#include "mushaf/pending_coverage.h"

namespace td {

using reading_detail::idsOf;
using State = ReadingScreenState::State;

// ---- The screen's side ----

ReadingScreenState::ReadingScreenState(const AppContext& context, ReadingArgs args, ReadingHost& host, ReadingDeps deps)
    : s_(std::make_shared<State>(context, std::move(args), host, std::move(deps))) {}

// Closes the session but may not free the State: tasks still under way hold it until they end.
ReadingScreenState::~ReadingScreenState() { s_->dispose(); }

void ReadingScreenState::initState() { s_->initState(); }
void ReadingScreenState::retry() { s_->retry(); }
void ReadingScreenState::dispose() { s_->dispose(); }
void ReadingScreenState::onPageChanged(int index) { s_->onPageChanged(index); }
void ReadingScreenState::didChangeAppLifecycleState(AppLifecycle state) { s_->didChangeAppLifecycleState(state); }
Task<void> ReadingScreenState::finishAndShare() { return s_->finishAndShare(); }
Task<void> ReadingScreenState::markHere() { return s_->markHere(); }
Task<std::optional<api::MyStats>> ReadingScreenState::flushCoverage(bool reload, bool finalize, bool wantStats) {
  return s_->flushCoverage(reload, finalize, wantStats);
}

const ReadingArgs& ReadingScreenState::args() const { return s_->args_; }
int ReadingScreenState::page() const { return s_->page(); }
int ReadingScreenState::pageOffset() const { return s_->pageOffset_; }
int ReadingScreenState::pageCount() const { return s_->pageCount(); }
bool ReadingScreenState::validRange() const { return s_->validRange(); }

void ReadingScreenState::loadAyahLabel(int page) { s_->loadAyahLabel(page); }
std::string ReadingScreenState::titleLine() const { return s_->titleLine(); }
std::string ReadingScreenState::subtitleLine() const { return s_->subtitleLine(); }
bool ReadingScreenState::hasLegend() const { return s_->hasLegend(); }
std::vector<std::pair<Color, std::string>> ReadingScreenState::legendItems() const { return s_->legendItems(); }

const std::optional<std::string>& ReadingScreenState::startError() const { return s_->startError_; }
const std::shared_ptr<SessionRecorder>& ReadingScreenState::recorder() const { return s_->recorder_; }
bool ReadingScreenState::recording() const { return s_->recording_; }
bool ReadingScreenState::finishing() const { return s_->finishing_; }
const WordMarking& ReadingScreenState::marking() const { return s_->marking_; }
std::vector<SummarySpan> ReadingScreenState::progressSummary() const { return s_->progressSummary(); }
std::optional<std::string> ReadingScreenState::saveBanner() const { return s_->saveBanner(); }
double ReadingScreenState::pageFraction() const { return s_->pctOf(s_->pageWords_); }
double ReadingScreenState::rangeFraction() const { return s_->pctOf(s_->rangeWords_); }
bool ReadingScreenState::rangeDone() const { return s_->rangeDone(); }

bool ReadingScreenState::onDevice() const { return s_->onDevice_; }
const std::shared_ptr<AlignmentEngine>& ReadingScreenState::engine() const { return s_->engine_; }
bool ReadingScreenState::subscribed() const { return s_->hitSub_.active(); }
bool ReadingScreenState::ticking() const { return s_->tickTimer_.active(); }
const std::string& ReadingScreenState::clientUuid() const { return s_->clientUuid_; }
// Before the sync object exists there are no hits to count, hence 0.
std::size_t ReadingScreenState::hitCount() const { return s_->sync_ ? s_->sync_->hits().size() : 0; }
bool ReadingScreenState::keptForLater() const { return s_->keptForLater(); }
bool ReadingScreenState::unsaved() const { return s_->unsaved(); }
const std::vector<std::pair<Color, std::string>>& ReadingScreenState::readers() const { return s_->readers_; }
const std::unordered_set<WordId>& ReadingScreenState::pageWords() const { return s_->pageWords_; }
const std::unordered_set<WordId>& ReadingScreenState::rangeWords() const { return s_->rangeWords_; }
const std::map<int, bool>& ReadingScreenState::pageDone() const { return s_->pageDone_; }
const std::optional<api::NgajiSendiri>& ReadingScreenState::ngaji() const { return s_->ngaji_; }
const std::unordered_set<int>& ReadingScreenState::personalPagesLoaded() const { return s_->personalPagesLoaded_; }
TartilRecap ReadingScreenState::tartilRecap() const { return s_->tartilRecap(); }

// ---- Life ----

ReadingScreenState::State::State(AppContext context, ReadingArgs args, ReadingHost& host, ReadingDeps deps)
    : context_(std::move(context)),
      auth_(context_.auth),
      args_(std::move(args)),
      host_(&host),
      deps_(std::move(deps)),
      marking_(args_.tartil, args_.goldScore, args_.redScore),
      lastHitAt_(scheduler().now()),
      clientUuid_(newClientUuid()) {
  // Capturing `this` is enough here: marking_ is a member, so the callback cannot outlive the
  // State.
  marking_.onTajwidMarked = [this](WordId w, bool allOk) { sync().markTajwid(w, allOk); };
}

ReadingScreenState::State::~State() = default;

bool ReadingScreenState::State::validRange() const {
  return args_.pageStart >= kFirstPage && args_.pageEnd <= kLastPage && args_.pageStart <= args_.pageEnd;
}

// Both ends count, so pages 5 to 9 give 5. An invalid range gives 0, which makes onPageChanged()
// refuse every index.
int ReadingScreenState::State::pageCount() const { return validRange() ? args_.pageEnd - args_.pageStart + 1 : 0; }

void ReadingScreenState::State::initState() {
  // The wanted page is forced into the range and turned into an offset: with pages 10 to 20, a
  // wanted 25 becomes page 20, offset 10. The range is checked first because std::clamp is
  // undefined when its lower bound exceeds the upper one.
  if (args_.initialPage && validRange())
    pageOffset_ = std::clamp(*args_.initialPage, args_.pageStart, args_.pageEnd) - args_.pageStart;
  // Chunks kept from earlier sessions are sent in the background; the start of this one does not
  // wait for them.
  spawn(PendingCoverage::sendAll(context_), "[coverage]");
  spawn(start(), "[reading]");
}

void ReadingScreenState::State::rebuild() {
  if (open()) host_->rebuild();
}

void ReadingScreenState::State::retry() {
  // A start already under way is left alone, so two never run together. The error is cleared
  // before the rebuild so that the screen leaves the error view while start() works.
  if (starting_) return;
  startError_.reset();
  rebuild();
  spawn(start(), "[reading]");
}

// ---- Page turns, the position save, the tick ----

void ReadingScreenState::State::onHit(const WordHit& hit) {
  // insert().second is true only the first time a word comes, so a word heard again is neither
  // queued nor journalled twice. It still renews the time of the last hit and is marked again
  // below.
  if (queuedWords_.insert(hit.wordId).second) {
    sync().addHit(hit);
    journalHit(hit);
  }
  lastHitAt_ = scheduler().now();
  pagesTouched_.insert(page());
  // Hits that arrive while the session closes are queued above for the last upload, but the marks
  // and the screen are no longer touched.
  if (!open()) return;
  // Called before markHeard(), so it is given the best scores as they stand without this hit.
  tajwid_.note(hit, marking_.tajwidBest());
  marking_.markHeard(hit);
  rebuild();
}

void ReadingScreenState::State::onPageChanged(int index) {
  // Besides bad indexes this drops a report of the page already shown, which would anchor the
  // engine again for nothing.
  if (index < 0 || index >= pageCount() || index == pageOffset_) return;
  pageOffset_ = index;
  rebuild();
  spawn(reanchor(), "[reading]");
  schedulePositionSave();
}

Task<void> ReadingScreenState::State::reanchor() {
  // Keeps the State alive across the waits below, even if the screen goes away meanwhile.
  auto self = shared_from_this();
  if (!engine_) co_return;
  const int p = page();
  try {
    if (args_.personal) spawn(loadPersonalCovered(p), "[reading]");
    auto fetched = api::fetchWordIds(p, p);
    auto ids = idsOf(co_await fetched);
    // The reader may have turned on, or the session closed, during the fetch. Anchoring to the old
    // page would then undo the newer turn's work.
    if (!open() || page() != p || !engine_) co_return;
    // A local copy holds the engine until anchor() is done, even if engine_ is reset in between.
    auto engine = engine_;
    auto anchored = engine->anchor(ids);
    co_await anchored;
    // A later turn sets its own page's words.
    if (!open() || page() != p) co_return;
    // The page's words change only after the engine has accepted the anchor. If the fetch or the
    // anchor throws, the former page's words stay in force.
    pageWords_ = std::unordered_set<WordId>(ids.begin(), ids.end());
    marking_.setPageOrder(ids);
    rebuild();
  } catch (const std::exception& e) {
    logLine("[reading]", std::string("anchor gagal: ") + e.what());
  }
}

void ReadingScreenState::State::schedulePositionSave() {
  if (!args_.personal) return;
  // Each turn restarts the delay, so leafing quickly through pages 10 to 14 saves only 14. The
  // callback carries its own copies of the page and the sign-in and does not need the State.
  positionTimer_.cancel();
  const int p = page();
  positionTimer_.start(kPositionDelay,
                       [auth = auth_, p] { spawn(api::saveNgajiPosition(auth, p, std::nullopt), "[reading]"); });
}

void ReadingScreenState::State::armTick() {
  // The timer holds only a weak pointer, so it does not keep a finished session alive. Each firing
  // arms the next one before doing its work, until dispose() cancels it.
  std::weak_ptr<State> weak = weak_from_this();
  tickTimer_.start(kTickEvery, [weak] {
    if (auto s = weak.lock()) {
      s->armTick();
      s->tick();
    }
  });
}

void ReadingScreenState::State::tick() {
  if (!recording_) return;
  // Hits are pending when more are queued than sent, say 12 against 9. They are uploaded once the
  // reader has paused longer than kIdleBeforeFlush; during steady reading, or with nothing
  // pending, the tick fetches the server's progress instead.
  const bool pending = sync().hits().size() > sync().sent();
  if (pending && scheduler().now() - lastHitAt_ > kIdleBeforeFlush)
    spawn(flushCoverage(true), "[reading]");
  else
    spawn(loadServerProgress(), "[reading]");
}

void ReadingScreenState::State::didChangeAppLifecycleState(AppLifecycle state) {
  if (disposed_) return;
  // A minimised or closing window may be the last chance to upload, so what has gathered is sent
  // now. Resuming needs no action.
  if (state == AppLifecycle::paused || state == AppLifecycle::detached) spawn(flushCoverage(), "[reading]");
}

// ---- Closing ----

void ReadingScreenState::State::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // The host is the screen now going away; tasks that are still running must not reach it.
  host_ = nullptr;
  // Remembers the count at closing so that releaseSession() can tell whether later uploads added
  // to it. From 40 at closing to 52 afterwards raises the data revision; a count still at 40 does
  // not.
  acceptedAtClose_ = accepted_;
  tickTimer_.cancel();
  // A quit waits for both (up to its limit); what the upload has not delivered by then is kept.
  if (args_.personal) {
    // The delayed save is replaced by an immediate one for the current page, or a turn made just
    // before closing would be lost.
    positionTimer_.cancel();
    runAsFinalWork(api::saveNgajiPosition(auth_, page(), std::nullopt), "[reading]");
  }
  std::weak_ptr<State> weak = weak_from_this();
  // The callback keeps the unsent hits before it marks the session as ended and calls
  // afterFlush(), so both happen with the remainder already dealt with.
  runAsFinalWork(releaseSession(true), "[reading]", [weak] {
    if (auto s = weak.lock()) {
      s->sync().keepUnsent();
      s->ended_ = true;
      s->afterFlush();
    }
  });
}

Task<void> ReadingScreenState::State::releaseSession(bool finalUpload) {
  auto self = shared_from_this();
  // Local copies keep the recorder and the engine alive through the waits, even if the members are
  // reset.
  auto recorder = recorder_;
  auto engine = engine_;
  try {
    // The order matters: the recorder stops first so that no new audio comes, then the engine, and
    // then the hits already emitted are waited for. Cancelling hitSub_ sooner would lose the last
    // words read.
    if (recorder) {
      auto stopped = recorder->stop();
      co_await stopped;
    }
    if (engine) {
      auto stopped = engine->stop();
      co_await stopped;
      auto delivered = engine->hits().delivered();
      co_await delivered;
    }
  } catch (const std::exception& e) {
    // A failure skips the remaining stops but not what follows: the subscription still ends and
    // the final upload still runs with the hits gathered so far.
    logLine("[reading]", std::string("berhenti gagal: ") + e.what());
  }
  hitSub_.cancel();
  recording_ = false;
  if (finalUpload) {
    // Asks for no reload and marks this upload as the final one of the session.
    auto flushed = flushCoverage(false, true);
    co_await flushed;
    // Queued behind every earlier flush: all of the session's uploads have ended here. What was
    // kept on disk counts when the kept-send delivers it.
    if (accepted_ > acceptedAtClose_) context_.signals->bumpDataRevision();
  }
}

}  // namespace td
