// The uploads and the end of a reading session: the coverage sync and its tajwid payloads, the
// finish with its recap and the hand-over to the share card.
#include "mushaf/reading_state_impl.h"

#include <glib.h>

#include <algorithm>

#include "alignment/model_store.h"
#include "api/base.h"
#include "core/errors.h"
#include "core/log.h"
#include "mushaf/pending_coverage.h"

namespace td {

using State = ReadingScreenState::State;

namespace {
// The statistics read; its answer becomes the last totals even when it comes after the limit.
Task<api::MyStats> fetchAndKeepStats(Auth auth, std::shared_ptr<std::optional<api::MyStats>> last) {
  // The totals pointer is this task's own copy, so the place written to still exists when the
  // caller has stopped waiting.
  auto fetched = api::fetchStats(std::move(auth));
  api::MyStats stats = co_await fetched;
  *last = stats;
  co_return stats;
}
}  // namespace

// ---- Uploads ----

CoverageSync<api::MyStats>& ReadingScreenState::State::sync() {
  // Built on first use. The session owns the sync, so the callbacks hold the session weakly; a
  // shared pointer in them would be a cycle that keeps both alive for good.
  if (!sync_) {
    std::weak_ptr<State> weak = weak_from_this();
    CoverageSync<api::MyStats>::Callbacks cb;
    cb.upload = [weak](CoverageChunk chunk) -> Task<std::optional<api::MyStats>> {
      auto s = weak.lock();
      // An empty result means an accepted upload without statistics, so a session that is gone has
      // to throw instead.
      if (!s) throw StateError("reading session gone");
      return s->uploadChunk(std::move(chunk));
    };
    cb.inferredIds = [weak] {
      auto s = weak.lock();
      return s ? s->marking_.inferred() : WordIdSet{};
    };
    cb.missPayload = [weak](const WordIdSet& words) {
      auto s = weak.lock();
      return s ? s->tajwid_.misses(words, s->marking_.tajwidBest()) : std::vector<TajwidMissEntry>{};
    };
    cb.rulesPayload = [weak] {
      auto s = weak.lock();
      return s ? s->tajwid_.rules(s->marking_.tajwidBest()) : std::vector<TajwidRuleCount>{};
    };
    cb.voicedMs = [weak]() -> std::int64_t {
      auto s = weak.lock();
      return s ? s->voicedMs() : 0;
    };
    cb.onThreshold = [weak] {
      // Goes through flushCoverage rather than straight to the sync, so the journal and the retry
      // timer are looked after as well.
      if (auto s = weak.lock()) spawn(s->flushCoverage(), "[reading]");
    };
    cb.keep = [weak](const CoverageChunk& chunk) {
      auto s = weak.lock();
      if (!s) throw StateError("reading session gone");
      const auto user = s->auth_.userId();
      if (!user) throw StateError("no signed-in user to keep the reading for");
      try {
        // The body is built as for a direct upload, so the kept file carries the same fields and
        // client uuid. A failure is rethrown because a normal return would tell the sync that the
        // chunk is on disk.
        s->keptFiles_.push_back(PendingCoverage::keep(*user, api::coverageBody(s->coverageUploadOf(chunk))));
      } catch (const std::exception& e) {
        logLine("[coverage]", std::string("potongan tidak dapat disimpan, tetap di memori: ") + e.what());
        throw;
      }
    };
    sync_.emplace(std::move(cb));
  }
  return *sync_;
}

// Runs the flush, then the bookkeeping, then the sending of kept files, and only then deals with a
// failure. A session on the server's engine returns at once with nothing.
Task<std::optional<api::MyStats>> ReadingScreenState::State::flushCoverage(bool reload, bool finalize, bool wantStats) {
  auto self = shared_from_this();
  if (!onDevice_) co_return std::nullopt;
  if (finalize) ended_ = true;
  std::optional<api::MyStats> result;
  std::exception_ptr failure;
  try {
    auto flushed = sync().flush(finalize, wantStats);
    result = co_await flushed;
  } catch (...) {
    // Stored instead of handled here: the steps below are needed after a failed upload too, and a
    // coroutine cannot await inside a catch block.
    failure = std::current_exception();
  }
  afterFlush();
  // What went to disk is sent from there, in order (it never fails).
  if (sync().keptForLater()) {
    auto sent = PendingCoverage::sendAll(context_);
    co_await sent;
  }
  try {
    // Thrown again so that a failed flush skips the progress reload and ends in the handler below,
    // which logs it and answers with nothing.
    if (failure) std::rethrow_exception(failure);
    if (reload && open()) {
      auto progress = loadServerProgress();
      co_await progress;
    }
    rebuild();
    co_return result;
  } catch (...) {
    logLine("[Tadarima]", "unggah coverage gagal: " + errorText(std::current_exception()));
    rebuild();
    co_return std::nullopt;
  }
}

void ReadingScreenState::State::journalHit(const WordHit& hit) {
  // A session the service refused for good sends nothing more, now or at a later start.
  if (!onDevice_ || sync().disabled()) return;
  if (!journal_) {
    const auto user = auth_.userId();
    if (!user) return;
    // A chunk without hits gives a body with just the session's own fields, such as its pages and
    // client uuid. The journal opens with it at the first hit that finds a signed-in user, and the
    // hits are added after it.
    CoverageChunk tail;
    tail.isFinal = true;
    journal_.emplace(*user, clientUuid_, api::coverageBody(coverageUploadOf(tail)));
  }
  journal_->add(hit, voicedMs());
}

void ReadingScreenState::State::afterFlush() {
  if (!sync_) return;
  // Comes before the return below, so the journal learns what was taken even while other reading
  // still waits in memory.
  if (journal_) journal_->taken(sync_->sent(), voicedMs());
  if (sync_->unsaved()) {
    // One retry at a time: further failed flushes leave a timer that is already running alone.
    if (!unsavedRetry_.active()) {
      // Held by the timer until it went: the screen may be long closed.
      auto self = shared_from_this();
      unsavedRetry_.start(kUnsavedRetry, [self] { spawn(self->flushCoverage(false, true), "[coverage]"); });
    }
    return;
  }
  unsavedRetry_.cancel();
  // The journal stays while a hit is unsent: after the final flush, 118 sent of 120 keeps it and
  // 120 of 120 finishes it. A disabled sync finishes it at once, as nothing more will go out.
  if (journal_ && (sync_->disabled() || (ended_ && sync_->sent() == sync_->hits().size()))) {
    journal_->finish();
    journal_.reset();
  }
}

// Asks the disk each time, so the answer turns false again once the kept files are gone.
bool ReadingScreenState::State::keptForLater() const {
  return std::any_of(keptFiles_.begin(), keptFiles_.end(),
                     [](const std::string& f) { return g_file_test(f.c_str(), G_FILE_TEST_EXISTS); });
}

Task<std::optional<api::MyStats>> ReadingScreenState::State::uploadChunk(CoverageChunk chunk) {
  auto self = shared_from_this();
  auto upload = api::uploadCoverage(auth_, coverageUploadOf(chunk));
  auto stats = co_await upload;
  // Reached only when the upload did not throw. An accepted upload counts in accepted_ even
  // without statistics, and the last totals then stay as they were.
  if (stats) *context_.lastStats = *stats;
  ++accepted_;
  co_return stats;
}

api::CoverageUpload ReadingScreenState::State::coverageUploadOf(const CoverageChunk& chunk) const {
  api::CoverageUpload u;
  u.pageStart = args_.pageStart;
  u.pageEnd = args_.pageEnd;
  u.voicedMs = chunk.voicedMs;
  u.modelVersion = modelVersion();
  u.assignmentId = args_.assignmentId;
  // An assignment wins: a session with both an assignment id and the personal flag is sent as not
  // personal.
  u.personal = args_.personal && !args_.assignmentId;
  for (const auto& h : chunk.hits) u.hits.push_back({h.wordId, h.tMs, h.confidence});
  u.readWords = chunk.readWords;
  u.tartil = args_.tartil;
  if (args_.tartil) {
    for (const auto& m : chunk.tajwidMiss) {
      api::TajwidMiss miss;
      miss.wordId = m.wordId;
      miss.rule = m.rule;
      miss.expect = m.expect;
      if (m.got) miss.got = *m.got;
      miss.score = m.score;
      u.tajwidMiss.push_back(std::move(miss));
    }
    for (const auto& r : chunk.tajwidRules) u.tajwidRules.push_back({r.rule, r.total, r.ok});
    u.tajwidFixed = chunk.tajwidFixed;
  }
  u.clientUuid = clientUuid_;
  u.final = chunk.isFinal;
  u.wantStats = chunk.wantStats;
  return u;
}

// ---- The end ----

Task<void> ReadingScreenState::State::stopLocal() {
  // The order matters: the recorder stops first so no new audio comes in, then the engine, and the
  // subscription goes last. Cancelling it earlier would lose the words that the engine's stop
  // brings. The local copies keep recorder and engine alive across the waits.
  auto self = shared_from_this();
  tickTimer_.cancel();
  if (auto recorder = recorder_) {
    auto stopped = recorder->stop();
    co_await stopped;
  }
  if (auto engine = engine_) {
    // Subscribed until the engine has stopped: its flush carries the last words read.
    auto stopped = engine->stop();
    co_await stopped;
    // Hits sent out by the stop may still be on their way to onHit; the word count in doFinish
    // depends on them having arrived.
    auto delivered = engine->hits().delivered();
    co_await delivered;
  }
  hitSub_.cancel();
  recording_ = false;
  rebuild();
}

Task<void> ReadingScreenState::State::finishAndShare() {
  auto self = shared_from_this();
  // Guards against a second press while the first finish is waiting, and against a finish when
  // nothing is recording.
  if (finishing_ || !recording_) co_return;
  finishing_ = true;
  rebuild();
  try {
    auto finished = doFinish();
    co_await finished;
  } catch (...) {
    auto error = std::current_exception();
    finishing_ = false;
    rebuild();
    if (open()) host_->reportError(error);
    co_return;
  }
  if (open()) {
    finishing_ = false;
    rebuild();
  }
}

// The fallback for the share card when no totals have been stored yet.
api::MyStats ReadingScreenState::State::zeroStats() {
  api::MyStats s;
  s.ayat = s.halaman = s.tugas = s.kebaikan = s.khatam = 0;
  s.level = 1;
  return s;
}

Task<void> ReadingScreenState::State::doFinish() {
  auto self = shared_from_this();
  // Measured before the stop, so waiting for the engine does not count as reading: started at
  // 10:00:00 and finished at 10:12:30 gives 750000 ms, even if the stop takes three more seconds.
  // Without a start time the voiced time is used.
  const auto duration = startedAt_
                            ? std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - *startedAt_)
                            : std::chrono::milliseconds(voicedMs());
  auto stopped = stopLocal();
  co_await stopped;
  if (!open()) co_return;
  // Counted once the engine has stopped: its flush brings the words read last.
  const auto words = static_cast<std::int64_t>(marking_.heard().size());
  const auto pages = pagesTouched_.empty() ? std::int64_t{1} : static_cast<std::int64_t>(pagesTouched_.size());
  // With no words heard there is nothing to share: the screen closes without a card, but the final
  // flush still goes out to end the session.
  if (words == 0) {
    spawn(flushCoverage(false, true), "[reading]");
    host_->close();
    co_return;
  }
  auto stats = share(finalFlushAndStats());
  if (args_.tartil && marking_.tajwidTotal() > 0) {
    auto shown = host_->showTartilRecap(tartilRecap());
    co_await shown;
    if (!open()) co_return;
  }
  // The card opens at once with the last known totals, and `fresher` replaces them when the final
  // statistics arrive.
  const api::MyStats first = context_.lastStats->value_or(zeroStats());
  // Everything is passed as a parameter, not captured: the closure is a temporary and would be
  // gone when the suspended coroutine resumes.
  auto fresher = share([](std::shared_ptr<State> s, Future<api::MyStats> f, std::chrono::milliseconds d,
                          std::int64_t pg, std::int64_t w) -> Task<ShareCardData> {
    auto st = co_await f;
    auto card = ShareCardData::session(d, pg, w, st);
    // Looked at after the statistics have settled. Unsaved comes first: with one chunk on disk and
    // another only in memory, the card shows kUnsavedNote.
    if (s->unsaved())
      card.note = kUnsavedNote;
    else if (s->keptForLater())
      card.note = kKeptNote;
    co_return card;
  }(self, stats, duration, pages, words));
  host_->replaceWithShare(ShareCardData::session(duration, pages, words, first), std::move(fresher));
}

// Tries three sources in turn: the final flush, a separate read, and the last known totals. Each
// of the first two may take up to kFetchLimit, so the card's fresher data can need about 40 s.
Task<api::MyStats> ReadingScreenState::State::finalFlushAndStats() {
  auto self = shared_from_this();
  try {
    auto finalFlush = withTimeout(flushCoverage(false, true, true), kFetchLimit);
    auto flushed = co_await finalFlush;
    // The flush reports failure as an empty result, not as an exception, so that case falls
    // through to the separate read.
    if (flushed) co_return *flushed;
  } catch (const std::exception& e) {
    logLine("[reading]", std::string("statistik unggahan akhir tidak datang: ") + e.what());
  }
  try {
    auto fetched = withTimeout(fetchAndKeepStats(auth_, context_.lastStats), kFetchLimit);
    co_return co_await fetched;
  } catch (const std::exception& e) {
    logLine("[reading]", std::string("statistik gagal dimuat: ") + e.what());
  }
  co_return context_.lastStats->value_or(zeroStats());
}

TartilRecap ReadingScreenState::State::tartilRecap() const {
  return tajwid_.recap(marking_.tajwidOk(), marking_.tajwidTotal(), marking_.tajwidBest());
}

}  // namespace td
