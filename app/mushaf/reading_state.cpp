#include "mushaf/reading_state.h"

#include <sys/random.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>

#include "alignment/model_store.h"
#include "alignment/on_device_engine.h"
#include "api/base.h"
#include "api/groups.h"
#include "api/personal.h"
#include "core/errors.h"
#include "core/log.h"
#include "frame/host_access.h"
#include "frame/settings.h"
#include "frame/tadarima_app.h"
#include "mushaf/page_layout.h"
#include "net/net.h"

namespace td {

namespace {

std::vector<std::int64_t> idsOf(const api::WordIds& list) {
  std::vector<std::int64_t> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list.at(i));
  return out;
}

std::string num(std::int64_t n) { return std::to_string(n); }

int roundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// ---- Helpers ----

Color hexColor(const std::optional<std::string>& text) {
  if (!text) return kReaderGrey;
  std::string s = *text;
  if (auto hash = s.find('#'); hash != std::string::npos) s.erase(hash, 1);
  const auto first = s.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return kReaderGrey;
  s = s.substr(first, s.find_last_not_of(" \t\n\r\f\v") - first + 1);
  if (s.size() == 6) s = "FF" + s;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
  if (ec != std::errc() || end != s.data() + s.size()) return kReaderGrey;
  return Color{static_cast<std::uint32_t>(value & 0xFFFFFFFFu)};
}

std::string clientUuidFrom(std::array<std::uint8_t, 16> b) {
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[b[i] >> 4];
    out += digits[b[i] & 0x0F];
  }
  return out;
}

std::string newClientUuid() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      // No getrandom: the kernel's pool through its device.
      std::ifstream urandom("/dev/urandom", std::ios::binary);
      urandom.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!urandom) throw StateError("no secure random source");
      got = bytes.size();
    }
  }
  return clientUuidFrom(bytes);
}

std::string tajwidRuleName(const std::string& rule) {
  static const std::map<std::string, std::string> names = {
      {"madd_tabii", "Mad Thabi'i"},         {"madd_wajib", "Mad Wajib Muttasil"},
      {"madd_munfasil", "Mad Jaiz Munfasil"}, {"madd_munfasil_hukmi", "Mad Jaiz Munfasil"},
      {"madd_aridh", "Mad 'Aridh lis-Sukun"}, {"madd_lazim", "Mad Lazim"},
      {"ghunnah", "Ghunnah"},                 {"ikhfa", "Ikhfa"},
      {"qalqalah", "Qalqalah"},
  };
  auto it = names.find(rule);
  return it == names.end() ? rule : it->second;
}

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
    return std::shared_ptr<AlignmentEngine>(std::make_shared<RemoteAlignmentEngine>(std::move(uri), std::move(options)));
  };
  return d;
}

// ---- Life ----

std::shared_ptr<ReadingScreenState> ReadingScreenState::create(ReadingArgs args, ReadingHost* host, ReadingDeps deps) {
  return std::shared_ptr<ReadingScreenState>(new ReadingScreenState(std::move(args), host, std::move(deps)));
}

ReadingScreenState::ReadingScreenState(ReadingArgs args, ReadingHost* host, ReadingDeps deps)
    : args_(std::move(args)),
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

// ---- Start ----

Task<void> ReadingScreenState::start() {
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
    if (!validRange())
      throw Exception("Rentang halaman tidak sah: " + num(args_.pageStart) + "–" + num(args_.pageEnd));
    const int p = page();
    auto* plugin = deps_.audioRecorder ? deps_.audioRecorder() : nullptr;
    auto asked = requestMicPermission(plugin);
    if (!co_await asked) throw Exception("Izin mikrofon ditolak");
    if (!open()) throw Aborted();

    auto fetched = withTimeout(api::fetchWordIds(p, p), kFetchLimit);
    auto words = co_await fetched;
    const auto ids = idsOf(words);
    if (!open()) throw Aborted();

    auto preloaded = preloadCovered(p);
    co_await preloaded;
    if (!args_.personal) {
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

    onDevice_ = Settings::engine == EngineMode::onDevice;
    if (onDevice_) {
      try {
        auto started = startOnDevice(ids);
        engine = co_await started;
      } catch (...) {
        if (!allowServerFallback) throw;
        logLine("[reading]", "on-device gagal → fallback server: " + errorText(std::current_exception()));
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
    startingRecorder_ = recorder;
    pageWords_ = std::unordered_set<WordId>(ids.begin(), ids.end());
    marking_.setPageOrder(ids);
    std::weak_ptr<ReadingScreenState> weak = self;
    sub = engine->hits().listen([weak](const WordHit& h) {
      if (auto s = weak.lock()) s->onHit(h);
    });
    auto capturing = recorder->start();
    co_await capturing;

    if (!open()) throw Aborted();
    engine_ = std::move(engine);
    recorder_ = std::move(recorder);
    startingRecorder_.reset();
    hitSub_ = std::move(sub);
    recording_ = true;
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
  auto released = release();
  co_await released;
  if (error && open()) {
    startError_ = errorText(error);
    rebuild();
  }
}

Task<void> ReadingScreenState::preloadCovered(int p) {
  try {
    if (args_.assignmentId) {
      auto fetched =
          withTimeout(api::fetchTaskCovered(args_.auth, *args_.assignmentId, args_.pageStart, args_.pageEnd), kFetchLimit);
      auto covered = co_await fetched;
      marking_.addPreloaded(covered.mine);
      for (const auto& reader : covered.others) {
        const Color colour = hexColor(reader.color);
        readers_.emplace_back(colour, reader.name);
        for (auto id : reader.wordIds) marking_.addReaderColour(id, colour);
      }
    } else if (args_.personal) {
      auto window = loadPersonalCovered(p - 2);
      co_await window;
    } else {
      auto fetched = withTimeout(api::fetchCoveredWordIds(args_.auth, args_.pageStart, args_.pageEnd), kFetchLimit);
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
    spawn(engine->stop(), "[reading]");
    std::rethrow_exception(error);
  }
  co_return engine;
}

}  // namespace

Task<std::shared_ptr<AlignmentEngine>> ReadingScreenState::startOnDevice(std::vector<std::int64_t> ids) {
  auto loading = deps_.loadTokens();
  auto tokens = co_await loading;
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
      tajwid.reset();
    }
  }
  auto engine = deps_.onDeviceEngine(deps_.modelFile(), std::move(*tokens), std::move(tajwid));
  auto started = startedOrStopped(std::move(engine), std::move(ids));
  co_return co_await started;
}

Task<std::shared_ptr<AlignmentEngine>> ReadingScreenState::startRemote(std::vector<std::int64_t> ids) {
  RemoteAlignmentOptions o;
  o.userId = args_.auth.prefs().getInt(kUidKey).value_or(0);
  o.token = args_.auth.prefs().getString(kTokenKey);
  o.pageStart = args_.pageStart;
  o.pageEnd = args_.pageEnd;
  o.assignmentId = args_.assignmentId;
  o.personal = args_.personal && !args_.assignmentId;
  std::weak_ptr<ReadingScreenState> weak = weak_from_this();
  o.voicedMs = [weak]() -> std::int64_t {
    auto s = weak.lock();
    return s ? s->voicedMs() : 0;
  };
  o.appBuild = appBuild;
  auto engine = deps_.remoteEngine(wsAlignUri(), std::move(o));
  auto started = startedOrStopped(std::move(engine), std::move(ids));
  co_return co_await started;
}

std::int64_t ReadingScreenState::voicedMs() const {
  if (recorder_) return recorder_->voicedMs();
  if (startingRecorder_) return startingRecorder_->voicedMs();
  return 0;
}

Task<void> ReadingScreenState::loadServerProgress() {
  auto self = shared_from_this();
  try {
    if (args_.personal) {
      auto fetched = withTimeout(api::fetchNgaji(args_.auth), kFetchLimit);
      auto ngaji = co_await fetched;
      if (open()) {
        ngaji_ = std::move(ngaji);
        rebuild();
      }
    } else {
      auto fetched = withTimeout(api::fetchPageProgress(args_.auth, args_.pageStart, args_.pageEnd), kFetchLimit);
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

Task<void> ReadingScreenState::loadPersonalCovered(int p) {
  auto self = shared_from_this();
  if (!validRange()) co_return;
  const int from = std::clamp(p, args_.pageStart, args_.pageEnd);
  const int to = std::clamp(p + 10, args_.pageStart, args_.pageEnd);
  if (personalPagesLoaded_.count(from)) co_return;
  for (int q = from; q <= to; ++q) personalPagesLoaded_.insert(q);
  try {
    auto fetched = withTimeout(api::fetchNgajiCovered(args_.auth, from, to), kFetchLimit);
    auto ids = co_await fetched;
    if (open()) {
      marking_.addPreloaded(idsOf(ids));
      rebuild();
    }
  } catch (const std::exception& e) {
    for (int q = from; q <= to; ++q) personalPagesLoaded_.erase(q);
    logLine("[reading]", std::string("kata ngaji gagal dimuat: ") + e.what());
  }
}

// ---- Recording ----

void ReadingScreenState::noteKeptOrder(const WordHit& hit) {
  if (!hit.tajwid) return;
  const auto& best = marking_.tajwidBest();
  auto word = best.find(hit.wordId);
  for (const auto& o : *hit.tajwid) {
    if (word != best.end() && word->second.count(o.rule)) continue;
    auto& rules = keptRules_[hit.wordId];
    if (std::find(rules.begin(), rules.end(), o.rule) != rules.end()) continue;
    keptWords_.insert(hit.wordId);
    rules.push_back(o.rule);
  }
}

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
  positionTimer_.start(kPositionDelay, [auth = args_.auth, p] {
    spawn(api::saveNgajiPosition(auth, p, std::nullopt), "[reading]");
  });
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

// ---- Uploads ----

CoverageSync<api::MyStats>& ReadingScreenState::sync() {
  if (!sync_) {
    std::weak_ptr<ReadingScreenState> weak = weak_from_this();
    CoverageSync<api::MyStats>::Callbacks cb;
    cb.upload = [weak](CoverageChunk chunk) -> Task<std::optional<api::MyStats>> {
      auto s = weak.lock();
      if (!s) throw StateError("reading session gone");
      return s->uploadChunk(std::move(chunk));
    };
    cb.inferredIds = [weak] {
      auto s = weak.lock();
      return s ? s->marking_.inferred() : WordIdSet{};
    };
    cb.missPayload = [weak](const WordIdSet& words) {
      auto s = weak.lock();
      return s ? s->tajwidMissPayload(words) : json::Json::array();
    };
    cb.rulesPayload = [weak] {
      auto s = weak.lock();
      return s ? s->tajwidRulesPayload() : json::Json::array();
    };
    cb.voicedMs = [weak]() -> std::int64_t {
      auto s = weak.lock();
      return s ? s->voicedMs() : 0;
    };
    cb.onThreshold = [weak] {
      if (auto s = weak.lock()) spawn(s->flushCoverage(), "[reading]");
    };
    sync_.emplace(std::move(cb));
  }
  return *sync_;
}

Task<std::optional<api::MyStats>> ReadingScreenState::flushCoverage(bool reload, bool finalize, bool wantStats) {
  auto self = shared_from_this();
  if (!onDevice_) co_return std::nullopt;
  try {
    auto flushed = sync().flush(finalize, wantStats);
    auto result = co_await flushed;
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

Task<std::optional<api::MyStats>> ReadingScreenState::uploadChunk(CoverageChunk chunk) {
  api::CoverageUpload u;
  u.pageStart = args_.pageStart;
  u.pageEnd = args_.pageEnd;
  u.voicedMs = chunk.voicedMs;
  u.modelVersion = modelVersion();
  u.assignmentId = args_.assignmentId;
  u.personal = args_.personal && !args_.assignmentId;
  for (const auto& h : chunk.hits) u.hits.push_back({h.wordId, h.tMs, h.confidence});
  u.readWords = chunk.readWords;
  u.tartil = args_.tartil;
  if (args_.tartil) {
    for (const auto& m : chunk.tajwidMiss) {
      api::TajwidMiss miss;
      miss.wordId = m.at("word_id").get<std::int64_t>();
      miss.rule = m.at("rule").get<std::string>();
      miss.expect = m.at("expect").get<std::int64_t>();
      if (!m.at("got").is_null()) miss.got = m.at("got").get<std::int64_t>();
      miss.score = m.at("score").get<double>();
      u.tajwidMiss.push_back(std::move(miss));
    }
    for (const auto& r : chunk.tajwidRules)
      u.tajwidRules.push_back(
          {r.at("rule").get<std::string>(), r.at("total").get<std::int64_t>(), r.at("ok_count").get<std::int64_t>()});
    u.tajwidFixed = chunk.tajwidFixed;
  }
  u.clientUuid = clientUuid_;
  u.final = chunk.isFinal;
  u.wantStats = chunk.wantStats;
  return api::uploadCoverage(args_.auth, std::move(u));
}

json::Json ReadingScreenState::tajwidRulesPayload() const {
  std::vector<std::string> order;
  std::map<std::string, std::pair<int, int>> counts;  // total, ok
  const auto& best = marking_.tajwidBest();
  for (auto w : keptWords_) {
    auto word = best.find(w);
    if (word == best.end()) continue;
    for (const auto& rule : keptRules_.at(w)) {
      auto o = word->second.find(rule);
      if (o == word->second.end()) continue;
      auto [it, fresh] = counts.try_emplace(rule, 0, 0);
      if (fresh) order.push_back(rule);
      ++it->second.first;
      if (o->second.ok) ++it->second.second;
    }
  }
  json::Json out = json::Json::array();
  for (const auto& rule : order)
    out.push_back({{"rule", rule}, {"total", counts[rule].first}, {"ok_count", counts[rule].second}});
  return out;
}

json::Json ReadingScreenState::tajwidMissPayload(const WordIdSet& words) const {
  json::Json out = json::Json::array();
  const auto& best = marking_.tajwidBest();
  for (auto w : words) {
    auto word = best.find(w);
    auto rules = keptRules_.find(w);
    if (word == best.end() || rules == keptRules_.end()) continue;
    for (const auto& rule : rules->second) {
      auto o = word->second.find(rule);
      if (o == word->second.end() || o->second.ok) continue;
      json::Json got = o->second.got ? json::Json(*o->second.got) : json::Json(nullptr);
      out.push_back({{"word_id", w},
                     {"rule", rule},
                     {"expect", o->second.expect},
                     {"got", got},
                     {"score", o->second.score}});
    }
  }
  return out;
}

// ---- The end ----

Task<void> ReadingScreenState::stopLocal() {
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
    auto delivered = engine->hits().delivered();
    co_await delivered;
  }
  hitSub_.cancel();
  recording_ = false;
  rebuild();
}

Task<void> ReadingScreenState::finishAndShare() {
  auto self = shared_from_this();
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

api::MyStats ReadingScreenState::zeroStats() {
  api::MyStats s;
  s.ayat = s.halaman = s.tugas = s.kebaikan = s.khatam = 0;
  s.level = 1;
  return s;
}

Task<void> ReadingScreenState::doFinish() {
  auto self = shared_from_this();
  const auto words = static_cast<std::int64_t>(marking_.heard().size());
  const auto duration = startedAt_ ? std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - *startedAt_)
                                   : std::chrono::milliseconds(voicedMs());
  const auto pages = pagesTouched_.empty() ? std::int64_t{1} : static_cast<std::int64_t>(pagesTouched_.size());
  auto stopped = stopLocal();
  co_await stopped;
  if (!open()) co_return;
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
  const api::MyStats first = api::lastStats.value_or(zeroStats());
  auto fresher = share([](Future<api::MyStats> f, std::chrono::milliseconds d, std::int64_t pg,
                          std::int64_t w) -> Task<ShareCardData> {
    auto st = co_await f;
    co_return ShareCardData::session(d, pg, w, st);
  }(stats, duration, pages, words));
  host_->replaceWithShare(ShareCardData::session(duration, pages, words, first), std::move(fresher));
}

Task<api::MyStats> ReadingScreenState::finalFlushAndStats() {
  auto self = shared_from_this();
  try {
    auto finalFlush = withTimeout(flushCoverage(false, true, true), kFetchLimit);
    auto flushed = co_await finalFlush;
    if (flushed) co_return *flushed;
  } catch (const std::exception& e) {
    logLine("[reading]", std::string("statistik unggahan akhir tidak datang: ") + e.what());
  }
  try {
    auto fetched = withTimeout(api::fetchStats(args_.auth), kFetchLimit);
    co_return co_await fetched;
  } catch (const std::exception& e) {
    logLine("[reading]", std::string("statistik gagal dimuat: ") + e.what());
  }
  co_return api::lastStats.value_or(zeroStats());
}

TartilRecap ReadingScreenState::tartilRecap() const {
  TartilRecap r;
  r.ok = marking_.tajwidOk();
  r.total = marking_.tajwidTotal();
  r.scorePercent = r.total > 0 ? roundHalfAway(r.ok * 100.0 / r.total) : 0;
  for (const auto& t : tajwidRulesPayload())
    r.rules.push_back({t["rule"].get<std::string>(), tajwidRuleName(t["rule"].get<std::string>()),
                       t["total"].get<int>(), t["ok_count"].get<int>()});
  // Most missed first; rules missed equally keep the order they were first heard in. (libstdc++'s
  // stable_sort uses a deprecated buffer under clang, hence the index as tie-break.)
  std::vector<std::size_t> order(r.rules.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&r](std::size_t a, std::size_t b) {
    const int missedA = r.rules[a].total - r.rules[a].ok, missedB = r.rules[b].total - r.rules[b].ok;
    return missedA != missedB ? missedA > missedB : a < b;
  });
  std::vector<TartilRuleTally> sorted;
  sorted.reserve(order.size());
  for (std::size_t i : order) sorted.push_back(std::move(r.rules[i]));
  r.rules = std::move(sorted);
  return r;
}

void ReadingScreenState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  host_ = nullptr;
  tickTimer_.cancel();
  if (args_.personal) {
    positionTimer_.cancel();
    spawn(api::saveNgajiPosition(args_.auth, page(), std::nullopt), "[reading]");
  }
  spawn(releaseSession(true), "[reading]");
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
  }
}

// ---- What the screen shows ----

void ReadingScreenState::loadAyahLabel(int p) {
  if (ayahLabels_.count(p)) return;
  ayahLabels_[p] = "";
  spawn(
      [](std::shared_ptr<ReadingScreenState> s, int p) -> Task<void> {
        try {
          auto pending = fetchPageLayout(p);
          auto layout = co_await pending;
          if (s->open()) {
            s->ayahLabels_[p] = layout->ayahRangeLatin();
            s->rebuild();
          }
        } catch (...) {
          s->ayahLabels_.erase(p);
        }
      }(shared_from_this(), p),
      "[reading]");
}

std::string ReadingScreenState::titleLine() const {
  auto it = ayahLabels_.find(page());
  if (it != ayahLabels_.end() && !it->second.empty()) return it->second;
  return "Halaman " + num(page());
}

std::string ReadingScreenState::subtitleLine() const {
  const std::string here = "Halaman " + num(page());
  if (args_.personal) return here + " · Ngaji Sendiri";
  if (args_.pageStart == args_.pageEnd) return here;
  return here + " · tugas " + num(args_.pageStart) + "–" + num(args_.pageEnd);
}

Task<void> ReadingScreenState::markHere() {
  auto self = shared_from_this();
  positionTimer_.cancel();
  const int p = page();
  std::optional<WordId> word;
  const auto& order = marking_.pageOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (marking_.covered().count(*it)) {
      word = *it;
      break;
    }
  try {
    auto saved = api::saveNgajiPosition(args_.auth, p, word);
    co_await saved;
    if (open()) host_->snackBar("Penanda disimpan di halaman " + num(p) + ".");
  } catch (...) {
    if (open()) host_->snackBar("Penanda gagal disimpan: " + errorText(std::current_exception()));
  }
}

double ReadingScreenState::pctOf(const std::vector<WordId>& ids) const {
  if (ids.empty()) return 0;
  const auto& sets = *marking_.viewSets();
  std::size_t read = 0;
  for (auto id : ids)
    if (sets.covered.count(id) || sets.readerColours.count(id)) ++read;
  return std::clamp(static_cast<double>(read) / static_cast<double>(ids.size()), 0.0, 1.0);
}

double ReadingScreenState::pctOf(const std::unordered_set<WordId>& ids) const {
  return pctOf(std::vector<WordId>(ids.begin(), ids.end()));
}

bool ReadingScreenState::rangeDone() const {
  for (int p = args_.pageStart; p <= args_.pageEnd; ++p) {
    auto it = pageDone_.find(p);
    const bool done = (it != pageDone_.end() && it->second) || (p == page() && pageFraction() >= kEnough);
    if (!done) return false;
  }
  return validRange();
}

bool ReadingScreenState::hasLegend() const { return args_.tartil || (args_.assignmentId && !readers_.empty()); }

std::vector<SummarySpan> ReadingScreenState::progressSummary() const {
  const Color green{0xFF1F6B4A}, ink{0xFF1C2B24}, gold{0xFF9A6B00};
  const Color error = AppTheme::scheme().error;
  auto pct = [](double f) { return num(roundHalfAway(f * 100)); };
  auto tone = [&](double f) { return f >= kEnough ? green : error; };
  std::vector<SummarySpan> out;
  const double pageF = pageFraction();
  out.push_back({"Hal " + pct(pageF) + "%", tone(pageF)});
  if (args_.personal) {
    if (ngaji_) {
      out.push_back({"  ·  ", std::nullopt});
      const auto& today = ngaji_->today;
      if (!today.targetToday) {
        out.push_back({num(ngaji_->pagesDone) + "/" + num(ngaji_->totalPages) + " hal", std::nullopt});
      } else {
        out.push_back({"Hari ini " + num(today.doneToday) + "/" + num(*today.targetToday),
                       today.doneToday < *today.targetToday ? ink : green});
      }
    }
    return out;
  }
  const double rangeF = rangeFraction();
  out.push_back({"   ·   ", std::nullopt});
  out.push_back({"Tugas " + pct(rangeF) + "%", tone(rangeF)});
  if (rangeDone()) out.push_back({"  Selesai ✓", green});
  if (args_.tartil && marking_.tajwidTotal() > 0) {
    out.push_back({"   ·   ", std::nullopt});
    out.push_back({"Tartil " + num(roundHalfAway(marking_.tajwidOk() * 100.0 / marking_.tajwidTotal())) + "%", gold});
  }
  return out;
}

std::optional<std::string> ReadingScreenState::saveBanner() const {
  if (!sync_ || !sync_->lastError()) return std::nullopt;
  if (sync_->lastError()->kind == SyncErrorKind::permanen)
    return std::string("Sebagian bacaan GAGAL tersimpan. Laporkan ke pengelola.");
  return std::string("Belum tersimpan ke server, akan dikirim ulang otomatis.");
}

std::vector<std::pair<Color, std::string>> ReadingScreenState::legendItems() const {
  std::vector<std::pair<Color, std::string>> out;
  out.emplace_back(AppTheme::scheme().primary, readers_.empty() ? "Terbaca" : "Kamu");
  if (args_.tartil) {
    out.emplace_back(Color{0xFF9A6B00}, "Tajwid tepat");
    out.emplace_back(Color{0xFFA33A2A}, "Perlu diperbaiki");
  }
  for (const auto& r : readers_) out.push_back(r);
  out.emplace_back(Color{0xFF1C2B24}, "Belum dibaca");
  return out;
}

}  // namespace td
