#include "mushaf/reading_state.h"

#include <algorithm>

#include "api/base.h"
#include "api/personal.h"
#include "core/final_work.h"
#include "core/log.h"
#include "mushaf/pending_coverage.h"
#include "mushaf/reading_state_internal.h"

namespace td {

using reading_detail::idsOf;

// ---- Life ----

std::shared_ptr<ReadingScreenState> ReadingScreenState::create(AppContext context, ReadingArgs args, ReadingHost* host,
                                                               ReadingDeps deps) {
  return std::shared_ptr<ReadingScreenState>(
      new ReadingScreenState(std::move(context), std::move(args), host, std::move(deps)));
}

ReadingScreenState::ReadingScreenState(AppContext context, ReadingArgs args, ReadingHost* host, ReadingDeps deps)
    : context_(std::move(context)),
      auth_(context_.auth),
      args_(std::move(args)),
      host_(host),
      deps_(std::move(deps)),
      marking_(args_.tartil, args_.goldScore, args_.redScore),
      lastHitAt_(scheduler().now()),
      clientUuid_(newClientUuid()) {
  marking_.onTajwidMarked = [this](WordId w, bool allOk) { sync().markTajwid(w, allOk); };
}

ReadingScreenState::~ReadingScreenState() = default;

bool ReadingScreenState::validRange() const {
  return args_.pageStart >= kFirstPage && args_.pageEnd <= kLastPage && args_.pageStart <= args_.pageEnd;
}

int ReadingScreenState::pageCount() const { return validRange() ? args_.pageEnd - args_.pageStart + 1 : 0; }

void ReadingScreenState::initState() {
  if (args_.initialPage && validRange())
    pageOffset_ = std::clamp(*args_.initialPage, args_.pageStart, args_.pageEnd) - args_.pageStart;
  spawn(PendingCoverage::sendAll(context_), "[coverage]");
  spawn(start(), "[reading]");
}

void ReadingScreenState::rebuild() {
  if (open()) host_->rebuild();
}

void ReadingScreenState::retry() {
  if (starting_) return;
  startError_.reset();
  rebuild();
  spawn(start(), "[reading]");
}

// ---- Page turns, the position save, the tick ----

void ReadingScreenState::onHit(const WordHit& hit) {
  sync().addHit(hit);
  lastHitAt_ = scheduler().now();
  pagesTouched_.insert(page());
  if (!open()) return;
  noteKeptOrder(hit);
  marking_.markHeard(hit);
  rebuild();
}

void ReadingScreenState::onPageChanged(int index) {
  if (index < 0 || index >= pageCount() || index == pageOffset_) return;
  pageOffset_ = index;
  rebuild();
  spawn(reanchor(), "[reading]");
  schedulePositionSave();
}

Task<void> ReadingScreenState::reanchor() {
  auto self = shared_from_this();
  if (!engine_) co_return;
  const int p = page();
  try {
    if (args_.personal) spawn(loadPersonalCovered(p), "[reading]");
    auto fetched = api::fetchWordIds(p, p);
    auto ids = idsOf(co_await fetched);
    if (!open() || page() != p || !engine_) co_return;
    auto engine = engine_;
    auto anchored = engine->anchor(ids);
    co_await anchored;
    // A later turn sets its own page's words.
    if (!open() || page() != p) co_return;
    pageWords_ = std::unordered_set<WordId>(ids.begin(), ids.end());
    marking_.setPageOrder(ids);
    rebuild();
  } catch (const std::exception& e) {
    logLine("[reading]", std::string("anchor gagal: ") + e.what());
  }
}

void ReadingScreenState::schedulePositionSave() {
  if (!args_.personal) return;
  positionTimer_.cancel();
  const int p = page();
  positionTimer_.start(kPositionDelay,
                       [auth = auth_, p] { spawn(api::saveNgajiPosition(auth, p, std::nullopt), "[reading]"); });
}

void ReadingScreenState::armTick() {
  std::weak_ptr<ReadingScreenState> weak = weak_from_this();
  tickTimer_.start(kTickEvery, [weak] {
    if (auto s = weak.lock()) {
      s->armTick();
      s->tick();
    }
  });
}

void ReadingScreenState::tick() {
  if (!recording_) return;
  const bool pending = sync().hits().size() > sync().sent();
  if (pending && scheduler().now() - lastHitAt_ > kIdleBeforeFlush)
    spawn(flushCoverage(true), "[reading]");
  else
    spawn(loadServerProgress(), "[reading]");
}

void ReadingScreenState::didChangeAppLifecycleState(AppLifecycle state) {
  if (disposed_) return;
  if (state == AppLifecycle::paused || state == AppLifecycle::detached) spawn(flushCoverage(), "[reading]");
}

// ---- Closing ----

void ReadingScreenState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  host_ = nullptr;
  acceptedAtClose_ = accepted_;
  tickTimer_.cancel();
  // A quit waits for both (up to its limit); what the upload has not delivered by then is kept.
  if (args_.personal) {
    positionTimer_.cancel();
    runAsFinalWork(api::saveNgajiPosition(auth_, page(), std::nullopt), "[reading]");
  }
  std::weak_ptr<ReadingScreenState> weak = weak_from_this();
  runAsFinalWork(releaseSession(true), "[reading]", [weak] {
    if (auto s = weak.lock()) s->sync().keepUnsent();
  });
}

Task<void> ReadingScreenState::releaseSession(bool finalUpload) {
  auto self = shared_from_this();
  auto recorder = recorder_;
  auto engine = engine_;
  try {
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
    logLine("[reading]", std::string("berhenti gagal: ") + e.what());
  }
  hitSub_.cancel();
  recording_ = false;
  if (finalUpload) {
    auto flushed = flushCoverage(false, true);
    co_await flushed;
    // Queued behind every earlier flush: all of the session's uploads have ended here. What was
    // kept on disk counts when the kept-send delivers it.
    if (accepted_ > acceptedAtClose_) context_.signals->bumpDataRevision();
  }
}

}  // namespace td
