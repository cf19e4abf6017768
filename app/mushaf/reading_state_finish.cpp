// The uploads and the end of a reading session: the coverage sync and its tajwid payloads, the
// finish with its recap and the hand-over to the share card.
#include "mushaf/reading_state.h"

#include <glib.h>
#include <sys/random.h>

#include <algorithm>
#include <fstream>

#include "alignment/model_store.h"
#include "api/base.h"
#include "core/errors.h"
#include "core/log.h"
#include "mushaf/pending_coverage.h"
#include "mushaf/reading_state_internal.h"

namespace td {

using reading_detail::roundHalfAway;

namespace {
// The statistics read; its answer becomes the last totals even when it comes after the limit.
Task<api::MyStats> fetchAndKeepStats(Auth auth, std::shared_ptr<std::optional<api::MyStats>> last) {
  auto fetched = api::fetchStats(std::move(auth));
  api::MyStats stats = co_await fetched;
  *last = stats;
  co_return stats;
}
}  // namespace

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
      {"madd_tabii", "Mad Thabi'i"},
      {"madd_wajib", "Mad Wajib Muttasil"},
      {"madd_munfasil", "Mad Jaiz Munfasil"},
      {"madd_munfasil_hukmi", "Mad Jaiz Munfasil"},
      {"madd_aridh", "Mad 'Aridh lis-Sukun"},
      {"madd_lazim", "Mad Lazim"},
      {"ghunnah", "Ghunnah"},
      {"ikhfa", "Ikhfa"},
      {"qalqalah", "Qalqalah"},
  };
  auto it = names.find(rule);
  return it == names.end() ? rule : it->second;
}

// ---- Uploads ----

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
    cb.keep = [weak](const CoverageChunk& chunk) {
      auto s = weak.lock();
      if (!s) throw StateError("reading session gone");
      const auto user = s->auth_.userId();
      if (!user) throw StateError("no signed-in user to keep the reading for");
      s->keptFiles_.push_back(PendingCoverage::keep(*user, api::coverageBody(s->coverageUploadOf(chunk))));
    };
    sync_.emplace(std::move(cb));
  }
  return *sync_;
}

Task<std::optional<api::MyStats>> ReadingScreenState::flushCoverage(bool reload, bool finalize, bool wantStats) {
  auto self = shared_from_this();
  if (!onDevice_) co_return std::nullopt;
  std::optional<api::MyStats> result;
  std::exception_ptr failure;
  try {
    auto flushed = sync().flush(finalize, wantStats);
    result = co_await flushed;
  } catch (...) {
    failure = std::current_exception();
  }
  // What went to disk is sent from there, in order (it never fails).
  if (sync().keptForLater()) {
    auto sent = PendingCoverage::sendAll(context_);
    co_await sent;
  }
  try {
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

bool ReadingScreenState::keptForLater() const {
  return std::any_of(keptFiles_.begin(), keptFiles_.end(),
                     [](const std::string& f) { return g_file_test(f.c_str(), G_FILE_TEST_EXISTS); });
}

Task<std::optional<api::MyStats>> ReadingScreenState::uploadChunk(CoverageChunk chunk) {
  auto self = shared_from_this();
  auto upload = api::uploadCoverage(auth_, coverageUploadOf(chunk));
  auto stats = co_await upload;
  if (stats) *context_.lastStats = *stats;
  ++accepted_;
  co_return stats;
}

api::CoverageUpload ReadingScreenState::coverageUploadOf(const CoverageChunk& chunk) const {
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
  return u;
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
      out.push_back(
          {{"word_id", w}, {"rule", rule}, {"expect", o->second.expect}, {"got", got}, {"score", o->second.score}});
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
  const auto duration = startedAt_
                            ? std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - *startedAt_)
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
  const api::MyStats first = context_.lastStats->value_or(zeroStats());
  auto fresher = share([](std::shared_ptr<ReadingScreenState> s, Future<api::MyStats> f, std::chrono::milliseconds d,
                          std::int64_t pg, std::int64_t w) -> Task<ShareCardData> {
    auto st = co_await f;
    auto card = ShareCardData::session(d, pg, w, st);
    if (s->keptForLater()) card.note = kKeptNote;
    co_return card;
  }(self, stats, duration, pages, words));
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
    auto fetched = withTimeout(fetchAndKeepStats(auth_, context_.lastStats), kFetchLimit);
    co_return co_await fetched;
  } catch (const std::exception& e) {
    logLine("[reading]", std::string("statistik gagal dimuat: ") + e.what());
  }
  co_return context_.lastStats->value_or(zeroStats());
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

}  // namespace td
