#pragma once
// The reading session without widgets: its start (microphone, word ids, words already covered,
// server progress, engine choice with the server fallback, recorder), page turns that re-aim the
// engine, the personal position save, the 40 s tick, the coverage uploads, the end of the session
// and what closing the screen releases. The view (reading_screen.h) is the host that draws, pushes
// and asks.
//
// The state lives behind a shared pointer: work that must outlast the screen (the final upload, the
// stop of the recorder and engine, the hand-over future) keeps it alive and changes nothing visible
// once the host is gone.
//
// One class over four files: reading_state.cpp (life, page turns, the tick, closing),
// reading_state_start.cpp (preloads, engine choice, recorder), reading_state_finish.cpp (coverage
// uploads, tajwid payloads, the finish, recap and hand-over) and reading_state_view.cpp (titles,
// summary, legend).
#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <embed/host.h>

#include "alignment/alignment_engine.h"
#include "alignment/coverage_sync.h"
#include "alignment/mushaf_tokens.h"
#include "alignment/remote_engine.h"
#include "alignment/tajwid_map.h"
#include "api/base.h"
#include "api/models/personal.h"
#include "api/models/reading.h"
#include "audio/session_recorder.h"
#include "auth/auth.h"
#include "core/completer.h"
#include "core/scheduler.h"
#include "core/stream.h"
#include "core/task.h"
#include "mushaf/reading_args.h"
#include "mushaf/word_marking.h"
#include "share/share_card.h"
#include "ui/app_context.h"
#include "ui/theme.h"

namespace td {

// A reader colour of the service ("#RRGGBB", "AARRGGBB"); grey 0xFF9E9E9E when absent or not hex.
Color hexColor(const std::optional<std::string>& text);
inline constexpr Color kReaderGrey{0xFF9E9E9E};

// A version 4, variant 1 UUID from the system's secure random source, lowercase 8-4-4-4-12.
std::string newClientUuid();
// The same from given bytes (the version and variant bits are set here).
std::string clientUuidFrom(std::array<std::uint8_t, 16> bytes);

// How the application stands towards the desktop (a minimised or closing window pauses it).
enum class AppLifecycle { resumed, inactive, hidden, paused, detached };

// One rule of the tartil recap: its key, display name and counts.
struct TartilRuleTally {
  std::string rule;
  std::string name;
  int total = 0;
  int ok = 0;
  bool operator==(const TartilRuleTally&) const = default;
};
struct TartilRecap {
  int ok = 0;
  int total = 0;
  int scorePercent = 0;                // round(ok × 100 / total), halves away from zero
  std::vector<TartilRuleTally> rules;  // most misses first; ties in order of first appearance
};
// "madd_tabii" → "Mad Thabi'i" …; a key not in the table is its own name.
std::string tajwidRuleName(const std::string& rule);

// The view's side of the session.
class ReadingHost {
public:
  virtual ~ReadingHost() = default;
  virtual void rebuild() = 0;
  // Closes the reading screen (pop without a result).
  virtual void close() = 0;
  // Replaces the reading screen by the share card.
  virtual void replaceWithShare(ShareCardData data, Future<ShareCardData> fresher) = 0;
  // Shows the recap sheet; ends when it is closed.
  virtual Task<void> showTartilRecap(TartilRecap recap) = 0;
  virtual void snackBar(std::string text) = 0;
  // The toolkit's error report (a failed finish).
  virtual void reportError(std::exception_ptr error) = 0;
};

// What the session reaches outside itself; real() is the application's, tests replace members.
// The engine choice and the fallback permission come with the context.
struct ReadingDeps {
  std::function<embed::AudioRecorder*()> audioRecorder;
  std::function<Task<std::optional<MushafTokens>>()> loadTokens;
  std::function<bool()> modelReady;
  std::function<std::string()> modelFile;
  std::function<Task<std::optional<TajwidMap>>()> loadTajwid;
  std::function<Task<TajwidMap>()> downloadTajwid;
  std::function<std::shared_ptr<AlignmentEngine>(std::string modelPath, MushafTokens tokens,
                                                 std::optional<TajwidMap> tajwid)>
      onDeviceEngine;
  std::function<std::shared_ptr<AlignmentEngine>(std::string uri, RemoteAlignmentOptions options)> remoteEngine;
  // The address the remote engine connects to (wsAlignUri()).
  std::function<std::string()> alignUri;
  static ReadingDeps real();
};

// A span of the progress summary.
struct SummarySpan {
  std::string text;
  std::optional<Color> color;  // none: the line's own colour
  bool operator==(const SummarySpan&) const = default;
};

class ReadingScreenState : public std::enable_shared_from_this<ReadingScreenState> {
public:
  static constexpr Millis kFetchLimit{20000};
  static constexpr Millis kPositionDelay{2000};
  static constexpr Millis kTickEvery{40000};
  static constexpr Millis kIdleBeforeFlush{20000};
  static constexpr double kEnough = 0.7;
  static constexpr int kFirstPage = 1;
  static constexpr int kLastPage = 604;

  static std::shared_ptr<ReadingScreenState> create(AppContext context, ReadingArgs args, ReadingHost* host,
                                                    ReadingDeps deps = ReadingDeps::real());
  ~ReadingScreenState();
  ReadingScreenState(const ReadingScreenState&) = delete;
  ReadingScreenState& operator=(const ReadingScreenState&) = delete;

  // pageOffset from initialPage, then start without waiting.
  void initState();
  // Prepares and starts the session; the retry runs it again.
  Task<void> start();
  // "Coba lagi": clears the error and starts again.
  void retry();
  // The screen closes: releases everything; nothing visible changes afterwards.
  void dispose();
  bool open() const { return host_ != nullptr && !disposed_; }

  int page() const { return args_.pageStart + pageOffset_; }
  int pageOffset() const { return pageOffset_; }
  int pageCount() const;
  bool validRange() const;

  // The pager's page-changed callback (0 = pageStart).
  void onPageChanged(int index);
  Task<void> reanchor();
  Task<void> loadServerProgress();
  Task<void> loadPersonalCovered(int p);
  void schedulePositionSave();
  void tick();
  void didChangeAppLifecycleState(AppLifecycle state);

  // Uploads.
  Task<std::optional<api::MyStats>> flushCoverage(bool reload = false, bool finalize = false, bool wantStats = false);
  Task<std::optional<api::MyStats>> uploadChunk(CoverageChunk chunk);
  // The body of a chunk's POST /me/coverage.
  api::CoverageUpload coverageUploadOf(const CoverageChunk& chunk) const;
  // Part of this session's reading waits on this device to be sent (the share card says so).
  bool keptForLater() const;
  json::Json tajwidRulesPayload() const;
  json::Json tajwidMissPayload(const WordIdSet& words) const;
  CoverageSync<api::MyStats>& sync();

  // The end of the session.
  Task<void> stopLocal();
  Task<void> finishAndShare();
  Task<void> doFinish();
  Task<api::MyStats> finalFlushAndStats();
  TartilRecap tartilRecap() const;
  static api::MyStats zeroStats();
  // The share card's note when the reading is kept to be sent later.
  static constexpr const char* kKeptNote =
      "Bacaan ini belum terkirim. Tersimpan di perangkat ini dan akan dikirim otomatis saat Tadarima "
      "atau sesi baca berikutnya dibuka.";

  // The app bar and bookmark.
  void loadAyahLabel(int page);
  std::string titleLine() const;
  std::string subtitleLine() const;
  Task<void> markHere();

  // What the screen shows.
  double pctOf(const std::vector<WordId>& ids) const;
  double pctOf(const std::unordered_set<WordId>& ids) const;
  double pageFraction() const { return pctOf(pageWords_); }
  double rangeFraction() const { return pctOf(rangeWords_); }
  bool rangeDone() const;
  bool hasLegend() const;
  std::vector<SummarySpan> progressSummary() const;
  std::optional<std::string> saveBanner() const;
  // Legend entries: colour and label.
  std::vector<std::pair<Color, std::string>> legendItems() const;

  const ReadingArgs& args() const { return args_; }
  const std::optional<std::string>& startError() const { return startError_; }
  bool recording() const { return recording_; }
  bool finishing() const { return finishing_; }
  bool onDevice() const { return onDevice_; }
  const std::shared_ptr<SessionRecorder>& recorder() const { return recorder_; }
  const std::shared_ptr<AlignmentEngine>& engine() const { return engine_; }
  bool subscribed() const { return hitSub_.active(); }
  bool ticking() const { return tickTimer_.active(); }
  bool positionPending() const { return positionTimer_.active(); }
  const std::string& clientUuid() const { return clientUuid_; }
  WordMarking& marking() { return marking_; }
  const WordMarking& marking() const { return marking_; }
  const std::vector<std::pair<Color, std::string>>& readers() const { return readers_; }
  const std::unordered_set<WordId>& pageWords() const { return pageWords_; }
  const std::unordered_set<WordId>& rangeWords() const { return rangeWords_; }
  const std::map<int, bool>& pageDone() const { return pageDone_; }
  const std::optional<api::NgajiSendiri>& ngaji() const { return ngaji_; }
  const std::unordered_set<int>& personalPagesLoaded() const { return personalPagesLoaded_; }
  const std::unordered_set<int>& pagesTouched() const { return pagesTouched_; }
  const std::map<int, std::string>& ayahLabels() const { return ayahLabels_; }
  std::optional<TimePoint> startedAt() const { return startedAt_; }

private:
  ReadingScreenState(AppContext context, ReadingArgs args, ReadingHost* host, ReadingDeps deps);
  void rebuild();
  void onHit(const WordHit& hit);
  void noteKeptOrder(const WordHit& hit);
  Task<std::shared_ptr<AlignmentEngine>> startOnDevice(std::vector<std::int64_t> ids);
  Task<std::shared_ptr<AlignmentEngine>> startRemote(std::vector<std::int64_t> ids);
  Task<void> preloadCovered(int p);
  Task<void> releaseSession(bool finalUpload);
  void armTick();
  std::int64_t voicedMs() const;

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
  std::shared_ptr<AlignmentEngine> engine_;
  Subscription hitSub_;
  WordMarking marking_;
  std::vector<std::pair<Color, std::string>> readers_;
  // The order in which words, and rules within a word, were first kept (payload and recap order).
  WordIdSet keptWords_;
  std::map<WordId, std::vector<std::string>> keptRules_;
  std::unordered_set<int> pagesTouched_;
  bool onDevice_ = false;
  std::optional<CoverageSync<api::MyStats>> sync_;
  std::vector<std::string> keptFiles_;  // this session's chunks kept on disk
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
  bool starting_ = false;
  std::optional<TimePoint> startedAt_;
  Timer tickTimer_;
  std::optional<std::string> startError_;
  int pageOffset_ = 0;
  std::map<int, std::string> ayahLabels_;
};

}  // namespace td
