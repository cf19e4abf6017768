#pragma once
// The reading session without widgets: what the reading screen (reading_screen.h) draws and the
// actions it forwards. Its start (microphone, word ids, words already covered, server progress,
// engine with the server fallback, recorder), page turns, the personal position, the 40 s tick,
// the coverage uploads, the finish with its recap and the hand-over to the share card, and what
// closing the screen releases.
//
// The session itself is a private state (reading_state_impl.h) behind a shared pointer: work that
// must outlast the screen (the final upload, the stop of the recorder and engine, the hand-over
// future) keeps it alive and changes nothing visible once the screen is disposed.
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "api/models/personal.h"
#include "api/models/reading.h"
#include "core/completer.h"
#include "core/scheduler.h"
#include "core/task.h"
#include "mushaf/reading_args.h"
#include "mushaf/reading_deps.h"
#include "mushaf/tajwid_tally.h"
#include "mushaf/word_marking.h"
#include "share/share_card.h"
#include "ui/app_context.h"
#include "ui/screen_host.h"
#include "ui/theme.h"

namespace td {

class SessionRecorder;

// How the application stands towards the desktop (a minimised or closing window pauses it).
enum class AppLifecycle { resumed, inactive, hidden, paused, detached };

// The view's side of the session.
class ReadingHost : public ui::ScreenHost {
public:
  // Closes the reading screen (pop without a result).
  virtual void close() = 0;
  // Replaces the reading screen by the share card.
  virtual void replaceWithShare(ShareCardData data, Future<ShareCardData> fresher) = 0;
  // Shows the recap sheet; ends when it is closed.
  virtual Task<void> showTartilRecap(TartilRecap recap) = 0;
  // The toolkit's error report (a failed finish).
  virtual void reportError(std::exception_ptr error) = 0;
};

// A span of the progress summary.
struct SummarySpan {
  std::string text;
  std::optional<Color> color;  // none: the line's own colour
  bool operator==(const SummarySpan&) const = default;
};

class ReadingScreenState {
public:
  static constexpr Millis kFetchLimit{20000};
  static constexpr Millis kPositionDelay{2000};
  static constexpr Millis kTickEvery{40000};
  static constexpr Millis kIdleBeforeFlush{20000};
  static constexpr double kEnough = 0.7;
  static constexpr int kFirstPage = 1;
  static constexpr int kLastPage = 604;
  // The share card's note when the reading is kept to be sent later.
  static constexpr const char* kKeptNote =
      "Bacaan ini belum terkirim. Tersimpan di perangkat ini dan akan dikirim otomatis saat Tadarima "
      "atau sesi baca berikutnya dibuka.";
  // The note when it could not even be kept (a full disk): it waits in memory while the program runs.
  static constexpr const char* kUnsavedNote =
      "Bacaan ini belum terkirim dan tidak dapat disimpan di perangkat ini. Tadarima terus mencoba "
      "mengirimnya selama aplikasi masih terbuka.";
  // How often reading that could not be kept is tried again.
  static constexpr Millis kUnsavedRetry{30000};

  // The engine choice and the fallback permission come with the context.
  ReadingScreenState(const AppContext& context, ReadingArgs args, ReadingHost& host,
                     ReadingDeps deps = ReadingDeps::real());
  // Disposes.
  ~ReadingScreenState();
  ReadingScreenState(const ReadingScreenState&) = delete;
  ReadingScreenState& operator=(const ReadingScreenState&) = delete;

  // The page to open on, then the start without waiting.
  void initState();
  // "Coba lagi": clears the error and starts again.
  void retry();
  // The screen closes: releases everything; nothing visible changes afterwards.
  void dispose();

  // Input.
  // The pager's page-changed callback (0 = pageStart).
  void onPageChanged(int index);
  void didChangeAppLifecycleState(AppLifecycle state);
  // "Selesai".
  Task<void> finishAndShare();
  // The bookmark of a personal session.
  Task<void> markHere();
  // Sends what is pending; never fails (none when nothing answered statistics).
  Task<std::optional<api::MyStats>> flushCoverage(bool reload = false, bool finalize = false, bool wantStats = false);

  // The pages.
  const ReadingArgs& args() const;
  int page() const;
  int pageOffset() const;
  int pageCount() const;
  bool validRange() const;

  // The app bar.
  void loadAyahLabel(int page);
  std::string titleLine() const;
  std::string subtitleLine() const;
  bool hasLegend() const;
  // Legend entries: colour and label.
  std::vector<std::pair<Color, std::string>> legendItems() const;

  // The body.
  const std::optional<std::string>& startError() const;
  const std::shared_ptr<SessionRecorder>& recorder() const;
  bool recording() const;
  bool finishing() const;
  const WordMarking& marking() const;
  std::vector<SummarySpan> progressSummary() const;
  std::optional<std::string> saveBanner() const;
  double pageFraction() const;
  double rangeFraction() const;
  bool rangeDone() const;

  // The session as it stands.
  bool onDevice() const;
  const std::shared_ptr<AlignmentEngine>& engine() const;
  bool subscribed() const;
  bool ticking() const;
  const std::string& clientUuid() const;
  // Hits received from the engine this session.
  std::size_t hitCount() const;
  // Part of this session's reading waits on this device to be sent (the share card says so).
  bool keptForLater() const;
  // Part of it could neither be sent nor kept: it waits in memory, tried again every kUnsavedRetry.
  bool unsaved() const;
  const std::vector<std::pair<Color, std::string>>& readers() const;
  const std::unordered_set<WordId>& pageWords() const;
  const std::unordered_set<WordId>& rangeWords() const;
  const std::map<int, bool>& pageDone() const;
  const std::optional<api::NgajiSendiri>& ngaji() const;
  const std::unordered_set<int>& personalPagesLoaded() const;
  TartilRecap tartilRecap() const;

  struct State;

private:
  std::shared_ptr<State> s_;
};

}  // namespace td
