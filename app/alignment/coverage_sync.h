#pragma once
// CoverageSync: the upload queue of an on-device reading session. Hits are collected for the whole
// session; flushes send what has not been sent yet in chunks of at most 1000 hits, one flush after
// another, and the session's extra data (read words, tajwid results, flags) rides only on the last
// chunk of a flush. A client error of the service stops uploads for the rest of the session.
// A chunk with nothing in it is neither sent nor kept, except the session's first final one: it
// carries the session's end and its voiced time.
//
// Generic over the upload's result T (the reading screen's statistics); a flush answers the result of
// its last upload. The state lives behind a shared pointer: a flush requested while the screen closes
// runs to its end even after the screen (and this handle) are gone.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "alignment/word_hit.h"
#include "alignment/word_id_set.h"
#include "core/completer.h"
#include "core/errors.h"
#include "core/task.h"

namespace td {

enum class SyncErrorKind { sementara, permanen };
// "SyncErrorKind.sementara" / "SyncErrorKind.permanen".
std::string toString(SyncErrorKind kind);

struct SyncError {
  SyncErrorKind kind;
  bool operator==(const SyncError&) const = default;
};

// Permanent: a service error with a 4xx status, except 408 (time-out) and 429 (too many requests),
// which the service answers for load it expects to pass. Everything else is temporary.
SyncErrorKind classifyUploadError(const std::exception_ptr& error);

// A kept tajwid observation of the session that did not pass.
struct TajwidMissEntry {
  WordId wordId = 0;
  std::string rule;
  int expect = 0;
  std::optional<int> got;  // none: not determined
  double score = 0;
  bool operator==(const TajwidMissEntry&) const = default;
};

// One rule over the session: its kept observations and how many of them passed.
struct TajwidRuleCount {
  std::string rule;
  int total = 0;
  int ok = 0;
  bool operator==(const TajwidRuleCount&) const = default;
};

struct CoverageChunk {
  std::vector<WordHit> hits;
  std::vector<WordId> readWords;
  std::vector<TajwidMissEntry> tajwidMiss;
  std::vector<TajwidRuleCount> tajwidRules;
  std::vector<WordId> tajwidFixed;
  std::int64_t voicedMs = 0;
  bool isFinal = false;
  bool wantStats = false;
};

template <typename T>
class CoverageSync {
public:
  using Chunk = CoverageChunk;
  struct Callbacks {
    std::function<Task<std::optional<T>>(Chunk)> upload;
    std::function<WordIdSet()> inferredIds;
    std::function<std::vector<TajwidMissEntry>(const WordIdSet&)> missPayload;
    std::function<std::vector<TajwidRuleCount>()> rulesPayload;
    std::function<std::int64_t()> voicedMs;
    std::function<void()> onThreshold;
    // Optional: keeps a chunk to be sent later (on disk). With it, a finalizing flush whose upload
    // fails for a time hands that chunk and the rest of the flush here, in order, instead of
    // leaving them in memory to be lost with the session; they count as sent from then on, and
    // every later flush of the session comes here too, behind them.
    // A keep that fails (a full disk) leaves the chunk and the rest in memory, to go with a later
    // flush: unsaved() says so until they went.
    std::function<void(const Chunk&)> keep;
  };

  static constexpr int threshold = 300;
  static constexpr std::size_t chunkSize = 1000;

  explicit CoverageSync(Callbacks callbacks) : s_(std::make_shared<State>()) {
    if (!callbacks.upload || !callbacks.inferredIds || !callbacks.missPayload || !callbacks.rulesPayload ||
        !callbacks.voicedMs || !callbacks.onThreshold)
      throw ArgumentError("CoverageSync needs all six callbacks");
    s_->cb = std::move(callbacks);
    Completer<void> done;
    done.complete();
    s_->chain = done.future();
  }

  void addHit(WordHit hit) {
    s_->hits.push_back(std::move(hit));
    if (++s_->sinceThreshold >= threshold) {
      s_->sinceThreshold = 0;
      s_->cb.onThreshold();
    }
  }

  void markTajwid(WordId wordId, bool allOk) {
    s_->changed.insert(wordId);
    if (allOk)
      s_->fixed.insert(wordId);
    else
      s_->fixed.erase(wordId);
  }

  // Runs after every earlier flush has ended, whatever their outcome; the error of this flush reaches
  // this caller only.
  Task<std::optional<T>> flush(bool finalize = false, bool wantStats = false) {
    auto previous = s_->chain;
    Completer<void> mine;
    s_->chain = mine.future();
    return runQueued(s_, std::move(previous), std::move(mine), finalize, wantStats);
  }

  // The quit cannot wait any longer: what the service has not accepted goes to `keep` as the chunks
  // of a finalizing flush, and uploads stop (one still under way changes nothing when it ends).
  void keepUnsent() {
    if (!s_->cb.keep || s_->disabled) return;
    handOver(*s_, std::nullopt, true, false);
    s_->disabled = s_->handedOver = true;
  }
  // Some of the session's reading was kept to be sent later.
  bool keptForLater() const { return s_->keptForLater; }
  // Reading the service has not taken could not be kept either: it waits in memory only.
  bool unsaved() const { return s_->keepFailed; }

  const std::optional<SyncError>& lastError() const { return s_->lastError; }
  bool disabled() const { return s_->disabled; }
  const std::vector<WordHit>& hits() const { return s_->hits; }
  std::size_t sent() const { return s_->sent; }
  const WordIdSet& changed() const { return s_->changed; }
  const WordIdSet& fixed() const { return s_->fixed; }
  const WordIdSet& reported() const { return s_->reported; }

private:
  struct State {
    Callbacks cb;
    std::vector<WordHit> hits;
    std::size_t sent = 0;
    int sinceThreshold = 0;
    WordIdSet changed;
    WordIdSet fixed;
    WordIdSet reported;
    Future<void> chain;
    bool disabled = false;
    bool handedOver = false;  // everything went to keep at the quit
    bool keptForLater = false;
    bool keepFailed = false;
    bool finalWent = false;  // a final chunk was accepted or kept
    std::optional<SyncError> lastError;
  };

  // The next chunk of a flush from s.sent: its hits, and the tail on the last one.
  struct Next {
    Chunk chunk;
    std::size_t n = 0;
    bool last = false;
    WordIdSet read, changed, fixed;
  };

  static WordIdSet unreported(const State& s) {
    WordIdSet out;
    for (auto id : s.cb.inferredIds())
      if (!s.reported.contains(id)) out.insert(id);
    return out;
  }

  static Task<std::optional<T>> runQueued(std::shared_ptr<State> s, Future<void> previous, Completer<void> mine,
                                          bool finalize, bool wantStats) {
    co_await previous;  // never fails: every link completes normally
    std::optional<T> result;
    std::exception_ptr error;
    try {
      result = co_await doFlush(s, finalize, wantStats);
    } catch (...) {
      error = std::current_exception();
    }
    mine.complete();
    if (error) std::rethrow_exception(error);
    co_return result;
  }

  // No hits, no words, no tajwid changes: nothing the service would count.
  static bool emptyChunk(const Chunk& c) {
    return c.hits.empty() && c.readWords.empty() && c.tajwidMiss.empty() && c.tajwidFixed.empty();
  }

  // None when nothing needs sending. An empty chunk is neither sent nor kept (its tail counts as
  // reported), unless it is the session's end and none went before it.
  static std::optional<Next> nextChunk(State& s, bool finalize, bool wantStats) {
    const std::size_t pending = s.hits.size() - s.sent;
    const bool tailNeeded = finalize || !s.fixed.empty() || !unreported(s).empty();
    if (pending < 1 && !tailNeeded) return std::nullopt;
    Next next;
    next.n = std::min(pending, chunkSize);
    next.last = pending - next.n < 1;
    Chunk& chunk = next.chunk;
    chunk.hits.assign(s.hits.begin() + static_cast<std::ptrdiff_t>(s.sent),
                      s.hits.begin() + static_cast<std::ptrdiff_t>(s.sent + next.n));
    if (next.last) {
      next.read = unreported(s);
      next.changed = s.changed;
      next.fixed = s.fixed;
      chunk.readWords = next.read.ids();
      chunk.tajwidMiss = s.cb.missPayload(next.changed);
      chunk.tajwidRules = s.cb.rulesPayload();
      chunk.tajwidFixed = next.fixed.ids();
    }
    chunk.voicedMs = s.cb.voicedMs();
    chunk.isFinal = next.last && finalize;
    chunk.wantStats = next.last && wantStats;
    if (next.n == 0 && emptyChunk(chunk) && !(chunk.isFinal && !s.finalWent)) {
      settleTail(s, next);
      return std::nullopt;
    }
    return next;
  }

  // After the last chunk of a flush went: its words count as reported; words marked again meanwhile
  // stay only if they were not in the copies sent.
  static void settleTail(State& s, const Next& last) {
    for (auto id : last.read) s.reported.insert(id);
    for (auto id : last.changed) s.changed.erase(id);
    for (auto id : last.fixed) s.fixed.erase(id);
  }

  // Hands `failed` (when given) and the rest of the flush to keep, each counted as sent once kept.
  // A keep that fails stops there: that chunk and the rest stay in memory.
  static void handOver(State& s, std::optional<Next> failed, bool finalize, bool wantStats) {
    std::optional<Next> next = std::move(failed);
    if (!next) next = nextChunk(s, finalize, wantStats);
    while (next) {
      try {
        s.cb.keep(next->chunk);
      } catch (...) {
        s.keepFailed = true;
        return;
      }
      s.keepFailed = false;
      s.sent += next->n;
      s.keptForLater = true;
      if (next->chunk.isFinal) s.finalWent = true;
      if (next->last) {
        settleTail(s, *next);
        return;
      }
      next = nextChunk(s, finalize, wantStats);
    }
  }

  static Task<std::optional<T>> doFlush(std::shared_ptr<State> s, bool finalize, bool wantStats) {
    if (s->disabled) co_return std::nullopt;
    // Once part of the session waits on disk the rest goes behind it: sent now, it would reach the
    // service before what was kept.
    if (s->keptForLater) {
      handOver(*s, std::nullopt, finalize, wantStats);
      co_return std::nullopt;
    }
    std::optional<T> result;
    for (;;) {
      auto next = nextChunk(*s, finalize, wantStats);
      if (!next) co_return result;
      // A copy for keep, should this upload fail.
      std::optional<Next> kept;
      if (finalize && s->cb.keep) kept = *next;
      const bool isFinal = next->chunk.isFinal;
      std::exception_ptr error;
      try {
        result = co_await s->cb.upload(std::move(next->chunk));
      } catch (...) {
        error = std::current_exception();
      }
      if (s->handedOver) co_return std::nullopt;
      if (error) {
        const auto kind = classifyUploadError(error);
        s->lastError = SyncError{kind};
        if (kind == SyncErrorKind::permanen) s->disabled = true;
        if (kind == SyncErrorKind::sementara && kept) handOver(*s, std::move(kept), finalize, wantStats);
        std::rethrow_exception(error);
      }
      s->sent += next->n;
      s->lastError.reset();
      if (isFinal) s->finalWent = true;
      if (next->last) {
        settleTail(*s, *next);
        s->keepFailed = false;
        co_return result;
      }
    }
  }

  std::shared_ptr<State> s_;
};

}  // namespace td
