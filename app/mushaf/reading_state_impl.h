#pragma once
// The reading session's own state, shared by its files: reading_state.cpp (life, page turns, the
// tick, closing), reading_state_start.cpp (preloads, engine choice, recorder),
// reading_state_finish.cpp (coverage uploads, the finish and hand-over) and reading_state_view.cpp
// (titles, summary, legend). Private to them: the screen sees reading_state.h.
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "alignment/coverage_sync.h"
#include "api/base.h"
#include "audio/session_recorder.h"
#include "auth/auth.h"
#include "core/stream.h"
#include "mushaf/coverage_journal.h"
#include "mushaf/reading_state.h"

namespace td {

struct ReadingScreenState::State : std::enable_shared_from_this<State> {
  State(AppContext context, ReadingArgs args, ReadingHost& host, ReadingDeps deps);
  ~State();

  bool open() const { return host_ != nullptr && !disposed_ && host_->shown(); }
  void rebuild();
  int page() const { return args_.pageStart + pageOffset_; }
  bool validRange() const;
  int pageCount() const;

  // Life, page turns, the tick (reading_state.cpp).
  void initState();
  void retry();
  void dispose();
  void onHit(const WordHit& hit);
  void onPageChanged(int index);
  Task<void> reanchor();
  void schedulePositionSave();
  void armTick();
  void tick();
  void didChangeAppLifecycleState(AppLifecycle state);
  Task<void> releaseSession(bool finalUpload);

  // The start (reading_state_start.cpp).
  Task<void> start();
  Task<void> preloadCovered(int p);
  Task<std::shared_ptr<AlignmentEngine>> startOnDevice(std::vector<std::int64_t> ids);
  Task<std::shared_ptr<AlignmentEngine>> startRemote(std::vector<std::int64_t> ids);
  Task<void> loadServerProgress();
  Task<void> loadPersonalCovered(int p);
  // Capture that fails after the start ends the recording as a failed start does.
  Task<void> captureFailed(std::shared_ptr<SessionRecorder> from, std::string message);
  std::int64_t voicedMs() const;

  // Uploads and the end (reading_state_finish.cpp).
  CoverageSync<api::MyStats>& sync();
  Task<std::optional<api::MyStats>> flushCoverage(bool reload = false, bool finalize = false, bool wantStats = false);
  Task<std::optional<api::MyStats>> uploadChunk(CoverageChunk chunk);
  // The body of a chunk's POST /me/coverage.
  api::CoverageUpload coverageUploadOf(const CoverageChunk& chunk) const;
  bool keptForLater() const;
  bool unsaved() const { return sync_ && sync_->unsaved(); }
  // After a flush: the journal learns what was taken, and goes once the session has ended with
  // everything taken; reading that waits in memory is tried again later.
  void afterFlush();
  void journalHit(const WordHit& hit);
  Task<void> stopLocal();
  Task<void> finishAndShare();
  Task<void> doFinish();
  Task<api::MyStats> finalFlushAndStats();
  TartilRecap tartilRecap() const;
  static api::MyStats zeroStats();

  // What the screen shows (reading_state_view.cpp).
  void loadAyahLabel(int page);
  std::string titleLine() const;
  std::string subtitleLine() const;
  Task<void> markHere();
  double pctOf(const std::vector<WordId>& ids) const;
  double pctOf(const std::unordered_set<WordId>& ids) const;
  bool rangeDone() const;
  bool hasLegend() const;
  std::vector<SummarySpan> progressSummary() const;
  std::optional<std::string> saveBanner() const;
  std::vector<std::pair<Color, std::string>> legendItems() const;

  AppContext context_;
  Auth auth_;
  ReadingArgs args_;
  ReadingHost* host_;
  ReadingDeps deps_;
  bool disposed_ = false;

  std::optional<api::NgajiSendiri> ngaji_;
  std::unordered_set<int> personalPagesLoaded_;
  Timer positionTimer_;
  std::shared_ptr<SessionRecorder> recorder_;
  std::shared_ptr<SessionRecorder> startingRecorder_;  // the recorder of a start under way
  // The voiced time of this session's recorders whose capture failed.
  std::int64_t voicedBefore_ = 0;
  std::shared_ptr<AlignmentEngine> engine_;
  Subscription hitSub_;
  WordMarking marking_;
  std::vector<std::pair<Color, std::string>> readers_;
  // The order in which words, and rules within a word, were first kept (payload and recap order).
  TajwidTally tajwid_;
  std::unordered_set<int> pagesTouched_;
  bool onDevice_ = false;
  std::optional<CoverageSync<api::MyStats>> sync_;
  std::vector<std::string> keptFiles_;  // this session's chunks kept on disk
  std::optional<CoverageJournal> journal_;
  // The words whose hit went to the upload: each once a session, though a page turned back to
  // hears its words again.
  std::unordered_set<WordId> queuedWords_;
  // Set while reading that could not be kept waits in memory; it holds the session alive.
  Timer unsavedRetry_;
  // Uploads the service accepted, in all and by the close: the pages under the screen reloaded at
  // the close, so what it accepts later must make them reload again.
  std::size_t accepted_ = 0;
  std::size_t acceptedAtClose_ = 0;
  TimePoint lastHitAt_;
  std::string clientUuid_;
  std::unordered_set<WordId> pageWords_;
  std::unordered_set<WordId> rangeWords_;
  std::map<int, bool> pageDone_;
  bool recording_ = false;
  bool finishing_ = false;
  bool ended_ = false;  // the final flush was asked for
  bool starting_ = false;
  std::optional<TimePoint> startedAt_;
  Timer tickTimer_;
  std::optional<std::string> startError_;
  int pageOffset_ = 0;
  std::map<int, std::string> ayahLabels_;
};

namespace reading_detail {

inline std::vector<std::int64_t> idsOf(const api::WordIds& list) {
  std::vector<std::int64_t> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list.at(i));
  return out;
}

inline std::string num(std::int64_t n) { return std::to_string(n); }

inline int roundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace reading_detail

}  // namespace td
