// The start of a reading session: microphone, word ids, preloads, server progress, the engine
// (on the device, else the server's) and the recorder.
#include "mushaf/reading_state_impl.h"

#include <algorithm>

#include "alignment/model_store.h"
#include "alignment/on_device_engine.h"
#include "api/base.h"
#include "api/groups.h"
#include "api/personal.h"
#include "core/errors.h"
#include "core/host_access.h"
#include "core/log.h"
#include "mushaf/reader_colour.h"
#include "net/net.h"
#include "ui/settings.h"

namespace td {

using reading_detail::idsOf;
using reading_detail::num;

// Fills each dependency with a function that looks things up when called, so a model or token file
// that becomes ready later is seen by the next start. The audio recorder is null when there are no
// plugins.
ReadingDeps ReadingDeps::real() {
  ReadingDeps d;
  d.audioRecorder = []() -> embed::AudioRecorder* {
    auto* plugins = appPlugins();
    return plugins ? plugins->audioRecorder() : nullptr;
  };
  d.loadTokens = [] { return MushafTokens::loadCached(); };
  d.modelReady = [] { return ModelStore::isReady(); };
  d.modelFile = [] { return ModelStore::file(); };
  d.loadTajwid = [] { return TajwidMap::loadCached(); };
  d.downloadTajwid = [] { return TajwidMap::download(baseUrl()); };
  d.onDeviceEngine = [](std::string path, MushafTokens tokens, std::optional<TajwidMap> tajwid) {
    return std::shared_ptr<AlignmentEngine>(
        std::make_shared<OnDeviceAlignmentEngine>(std::move(path), std::move(tokens), std::move(tajwid)));
  };
  d.remoteEngine = [](std::string uri, RemoteAlignmentOptions options) {
    return std::shared_ptr<AlignmentEngine>(
        std::make_shared<RemoteAlignmentEngine>(std::move(uri), std::move(options)));
  };
  d.alignUri = [] { return wsAlignUri(); };
  return d;
}

// Builds engine, recorder and subscription in locals and moves them into the session only when all
// of them run. A start that fails or is abandoned stops them through `release`. starting_ turns
// away a second call while this one is suspended.
Task<void> ReadingScreenState::State::start() {
  auto self = shared_from_this();
  if (starting_) co_return;
  starting_ = true;
  std::shared_ptr<AlignmentEngine> engine;
  std::shared_ptr<SessionRecorder> recorder;
  Subscription sub;
  std::exception_ptr error;
  bool aborted = false;
  // Stops what this start made when it cannot hand it over.
  auto release = [&]() -> Task<void> {
    // The subscription goes first, so words from the engine's stop no longer reach a session that
    // did not start.
    sub.cancel();
    startingRecorder_.reset();
    auto r = std::move(recorder);
    auto e = std::move(engine);
    if (r) {
      auto stopped = r->stop();
      co_await stopped;
    }
    if (e) {
      auto stopped = e->stop();
      co_await stopped;
    }
  };
  try {
    // Checked before the microphone is asked for, so a bad range never brings up the permission
    // prompt.
    if (!validRange()) throw Exception("Rentang halaman tidak sah: " + num(args_.pageStart) + "–" + num(args_.pageEnd));
    const int p = page();
    auto* plugin = deps_.audioRecorder ? deps_.audioRecorder() : nullptr;
    auto asked = requestMicPermission(plugin);
    if (!co_await asked) throw Exception("Izin mikrofon ditolak");
    // The screen may have closed during any wait, so this check is repeated after the slow steps.
    // Aborted leads to the same release as an error but shows no message.
    if (!open()) throw Aborted();

    // The engine gets the words of the open page only. Without them it cannot start, so a failure
    // here ends the start.
    auto fetched = withTimeout(api::fetchWordIds(p, p), kFetchLimit);
    auto words = co_await fetched;
    const auto ids = idsOf(words);
    if (!open()) throw Aborted();

    auto preloaded = preloadCovered(p);
    co_await preloaded;
    if (!args_.personal) {
      // The range's words are not needed by the engine, so a failure is logged and the start goes
      // on.
      try {
        auto fetchedRange = withTimeout(api::fetchWordIds(args_.pageStart, args_.pageEnd), kFetchLimit);
        auto range = co_await fetchedRange;
        for (auto id : idsOf(range)) rangeWords_.insert(id);
      } catch (const std::exception& e) {
        logLine("[reading]", std::string("kata rentang gagal dimuat: ") + e.what());
      }
    }
    auto progress = loadServerProgress();
    co_await progress;
    if (!open()) throw Aborted();

    onDevice_ = context_.settings->engine == EngineMode::onDevice;
    if (onDevice_) {
      try {
        auto started = startOnDevice(ids);
        engine = co_await started;
      } catch (...) {
        if (!context_.config->allowServerFallback) throw;
        logLine("[reading]", "on-device gagal → fallback server: " + errorText(std::current_exception()));
        // The engine is still null here, which leads to the server start below. Clearing onDevice_
        // also makes flushCoverage and journalHit do nothing for this session.
        onDevice_ = false;
      }
    }
    if (!open()) throw Aborted();
    if (!engine) {
      auto started = startRemote(ids);
      engine = co_await started;
    }
    if (!open()) throw Aborted();

    std::weak_ptr<AlignmentEngine> weakEngine = engine;
    recorder = std::make_shared<SessionRecorder>(plugin, [weakEngine](const SessionRecorder::Bytes& chunk) {
      if (auto e = weakEngine.lock()) (void)e->feed(chunk);
    });
    // Lets voicedMs() count this recorder while its start is still awaited, before recorder_ is
    // set.
    startingRecorder_ = recorder;
    // Page words, their order and the subscription are in place before the recorder starts, so the
    // first hit already finds them.
    pageWords_ = std::unordered_set<WordId>(ids.begin(), ids.end());
    marking_.setPageOrder(ids);
    std::weak_ptr<State> weak = self;
    sub = engine->hits().listen([weak](const WordHit& h) {
      if (auto s = weak.lock()) s->onHit(h);
    });
    std::weak_ptr<SessionRecorder> weakRecorder = recorder;
    // Both pointers are weak: the recorder stores this callback, and a shared pointer to itself in
    // it would keep it alive. captureFailed turns away a recorder that is gone.
    recorder->setOnCaptureError([weak, weakRecorder](const std::string& message) {
      if (auto s = weak.lock()) spawn(s->captureFailed(weakRecorder.lock(), message), "[reading]");
    });
    auto capturing = recorder->start();
    co_await capturing;

    if (!open()) throw Aborted();
    // From here to the tick there is no wait, so the session cannot be closed halfway through the
    // hand-over.
    engine_ = std::move(engine);
    recorder_ = std::move(recorder);
    startingRecorder_.reset();
    hitSub_ = std::move(sub);
    recording_ = true;
    // A start time already set is kept, so a restart does not shorten the session: begun at 10:00,
    // restarted at 10:06 and finished at 10:10 counts as ten minutes.
    if (!startedAt_) startedAt_ = scheduler().now();
    rebuild();
    armTick();
  } catch (const Aborted&) {
    aborted = true;
  } catch (...) {
    error = std::current_exception();
  }
  starting_ = false;
  if (!aborted && !error) co_return;
  // Done after the handlers because a coroutine cannot await inside a catch block.
  auto released = release();
  co_await released;
  if (error && open()) {
    startError_ = errorText(error);
    rebuild();
  }
}

// Marks words that were already read, from one of three sources: the assignment, the personal
// reading or the plain page range, with an assignment going before the personal flag. A failure is
// only logged; the session then starts without those marks.
Task<void> ReadingScreenState::State::preloadCovered(int p) {
  try {
    if (args_.assignmentId) {
      auto fetched = withTimeout(api::fetchTaskCovered(auth_, *args_.assignmentId, args_.pageStart, args_.pageEnd),
                                 kFetchLimit);
      auto covered = co_await fetched;
      marking_.addPreloaded(covered.mine);
      for (const auto& reader : covered.others) {
        // Other readers' words get that reader's colour and are not added as this user's own; the
        // name and colour also go to readers_.
        const Color colour = hexColor(reader.color);
        readers_.emplace_back(colour, reader.name);
        for (auto id : reader.wordIds) marking_.addReaderColour(id, colour);
      }
    } else if (args_.personal) {
      // Starts two pages back, so pages just behind the open one are covered too: opening page 10
      // asks for pages 8 to 18.
      auto window = loadPersonalCovered(p - 2);
      co_await window;
    } else {
      auto fetched = withTimeout(api::fetchCoveredWordIds(auth_, args_.pageStart, args_.pageEnd), kFetchLimit);
      auto covered = co_await fetched;
      marking_.addPreloaded(idsOf(covered));
    }
  } catch (const std::exception& e) {
    logLine("[reading]", std::string("kata terbaca gagal dimuat: ") + e.what());
  }
}

namespace {

// Starts `engine` on `ids`; an engine whose start failed is stopped before the error goes on.
Task<std::shared_ptr<AlignmentEngine>> startedOrStopped(std::shared_ptr<AlignmentEngine> engine,
                                                        std::vector<std::int64_t> ids) {
  try {
    auto started = engine->start(ids);
    co_await started;
  } catch (...) {
    auto error = std::current_exception();
    // Spawned, not awaited, since awaiting is not possible in a handler; the caller gets the
    // start's error without waiting for the stop.
    spawn(engine->stop(), "[reading]");
    std::rethrow_exception(error);
  }
  co_return engine;
}

}  // namespace

Task<std::shared_ptr<AlignmentEngine>> ReadingScreenState::State::startOnDevice(std::vector<std::int64_t> ids) {
  auto loading = deps_.loadTokens();
  auto tokens = co_await loading;
  // Tokens and model are required, and a missing one fails the start, which may then fall back to
  // the server. The tajwid reference further down is optional.
  if (!tokens) throw Exception("Mushaf belum diunduh, buka Pengaturan mesin");
  if (!deps_.modelReady()) throw Exception("Model belum diunduh, buka Pengaturan mesin");
  std::optional<TajwidMap> tajwid;
  if (args_.tartil) {
    try {
      auto cached = deps_.loadTajwid();
      tajwid = co_await cached;
      if (!tajwid) {
        logLine("[tartil]", "acuan belum ada — mengunduh…");
        auto downloaded = deps_.downloadTajwid();
        tajwid = co_await downloaded;
      }
      logLine("[tartil]", "acuan siap: " + num(static_cast<std::int64_t>(tajwid->wordCount())) + " kata, " +
                              num(static_cast<std::int64_t>(tajwid->tokenLen.size())) + " token berdurasi");
    } catch (...) {
      logLine("[tartil]", "GAGAL memuat acuan: " + errorText(std::current_exception()) + " — mode tartil mati");
      // The engine is then made without a reference, so the reading goes on without tajwid instead
      // of failing.
      tajwid.reset();
    }
  }
  auto engine = deps_.onDeviceEngine(deps_.modelFile(), std::move(*tokens), std::move(tajwid));
  auto started = startedOrStopped(std::move(engine), std::move(ids));
  co_return co_await started;
}

Task<std::shared_ptr<AlignmentEngine>> ReadingScreenState::State::startRemote(std::vector<std::int64_t> ids) {
  RemoteAlignmentOptions o;
  o.userId = auth_.prefs().getInt(kUidKey).value_or(0);
  o.token = auth_.prefs().getString(kTokenKey);
  o.pageStart = args_.pageStart;
  o.pageEnd = args_.pageEnd;
  o.assignmentId = args_.assignmentId;
  // The same rule as in coverageUploadOf, so the socket and the uploads describe the session
  // alike.
  o.personal = args_.personal && !args_.assignmentId;
  std::weak_ptr<State> weak = weak_from_this();
  o.voicedMs = [weak]() -> std::int64_t {
    auto s = weak.lock();
    return s ? s->voicedMs() : 0;
  };
  o.appBuild = appBuild;
  auto engine = deps_.remoteEngine(deps_.alignUri(), std::move(o));
  auto started = startedOrStopped(std::move(engine), std::move(ids));
  co_return co_await started;
}

Task<void> ReadingScreenState::State::captureFailed(std::shared_ptr<SessionRecorder> from, std::string message) {
  auto self = shared_from_this();
  // Ignores a recorder that is gone or was replaced, and a session that is already stopping: a
  // finish does its own stopLocal, and a second one would run alongside it.
  if (!from || from != recorder_ || !recording_ || finishing_ || disposed_) co_return;
  logLine("[reading]", "rekaman gagal: " + message);
  // Shown at once; the retry does nothing until the engine has handed over its last words.
  startError_ = errorText(std::make_exception_ptr(Exception(message)));
  starting_ = true;
  auto stopped = stopLocal();
  co_await stopped;
  // Checked again after the wait, because the session's recorder may have changed meanwhile.
  if (recorder_ == from) {
    // Taken over before the recorder goes, so the total never drops: a recorder that fails at
    // 90000 ms leaves 90000 here, and the next one at 30000 ms makes voicedMs() return 120000.
    voicedBefore_ += from->voicedMs();
    recorder_.reset();
    engine_.reset();
  }
  starting_ = false;
  rebuild();
}

std::int64_t ReadingScreenState::State::voicedMs() const {
  if (recorder_) return voicedBefore_ + recorder_->voicedMs();
  if (startingRecorder_) return voicedBefore_ + startingRecorder_->voicedMs();
  return voicedBefore_;
}

// Loads the personal reading or the done flags of the pages. An answer that comes after the screen
// closed is dropped, and a failure leaves the earlier values standing.
Task<void> ReadingScreenState::State::loadServerProgress() {
  auto self = shared_from_this();
  try {
    if (args_.personal) {
      auto fetched = withTimeout(api::fetchNgaji(auth_), kFetchLimit);
      auto ngaji = co_await fetched;
      if (open()) {
        ngaji_ = std::move(ngaji);
        rebuild();
      }
    } else {
      auto fetched = withTimeout(api::fetchPageProgress(auth_, args_.pageStart, args_.pageEnd), kFetchLimit);
      auto pages = co_await fetched;
      if (open()) {
        pageDone_.clear();
        for (const auto& p : pages) pageDone_[static_cast<int>(p.page)] = p.sudahDibaca;
        rebuild();
      }
    }
  } catch (const std::exception& e) {
    logLine("[reading]", std::string("progres server gagal dimuat: ") + e.what());
  }
}

Task<void> ReadingScreenState::State::loadPersonalCovered(int p) {
  auto self = shared_from_this();
  if (!validRange()) co_return;
  // A window of up to eleven pages, cut to the session's range. In a range of 1 to 604, opening
  // page 1 passes -1, which gives pages 1 to 9.
  const int from = std::clamp(p, args_.pageStart, args_.pageEnd);
  const int to = std::clamp(p + 10, args_.pageStart, args_.pageEnd);
  // Only the first page of the window is tested; if it is loaded or being loaded, the whole
  // request is skipped.
  if (personalPagesLoaded_.count(from)) co_return;
  // Entered before the request, so a call made while it is under way does not ask for the same
  // window again.
  for (int q = from; q <= to; ++q) personalPagesLoaded_.insert(q);
  try {
    auto fetched = withTimeout(api::fetchNgajiCovered(auth_, from, to), kFetchLimit);
    auto ids = co_await fetched;
    if (open()) {
      marking_.addPreloaded(idsOf(ids));
      rebuild();
    }
  } catch (const std::exception& e) {
    // Taken out again so that a later call can retry these pages.
    for (int q = from; q <= to; ++q) personalPagesLoaded_.erase(q);
    logLine("[reading]", std::string("kata ngaji gagal dimuat: ") + e.what());
  }
}

}  // namespace td
