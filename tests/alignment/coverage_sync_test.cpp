#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "alignment/coverage_sync.h"
#include "core/completer.h"
#include "core/errors.h"
#include "support/loop.h"

using namespace td;

namespace {

using Sync = CoverageSync<int>;
using Chunk = Sync::Chunk;

// The reading screen's side: records every chunk, answers with the chunk's number (1-based), fails
// where told, and can hold uploads open until the test releases them.
struct Session {
  std::vector<Chunk> chunks;
  std::map<std::size_t, std::exception_ptr> failAt;
  bool hold = false;
  std::vector<Completer<void>> gates;
  int thresholdCalls = 0;
  std::vector<std::size_t> thresholdAt;
  WordIdSet inferred;
  std::int64_t voiced = 0;
  std::unique_ptr<Sync> sync;
  std::vector<Chunk> kept;  // with `keeping`: what the sync handed over to be sent later

  explicit Session(bool keeping = false) {
    sync = std::make_unique<Sync>(
        Sync::Callbacks{[this](Chunk c) { return upload(this, std::move(c)); }, [this] { return inferred; },
                        [](const WordIdSet& ids) {
                          std::vector<TajwidMissEntry> out;
                          for (auto id : ids) out.push_back({.wordId = id});
                          return out;
                        },
                        [] {
                          return std::vector<TajwidRuleCount>{{"ghunnah", 1, 1}};
                        },
                        [this] { return voiced; },
                        [this] {
                          ++thresholdCalls;
                          thresholdAt.push_back(sync->hits().size());
                        },
                        keeping ? std::function<void(const Chunk&)>([this](const Chunk& c) { kept.push_back(c); })
                                : nullptr});
  }

  static Task<std::optional<int>> upload(Session* s, Chunk c) {
    s->chunks.push_back(std::move(c));
    const std::size_t n = s->chunks.size();
    if (s->hold) {
      s->gates.emplace_back();
      co_await s->gates.back().future();
    } else {
      co_await nextIdle();
    }
    if (auto it = s->failAt.find(n); it != s->failAt.end()) std::rethrow_exception(it->second);
    co_return static_cast<int>(n);
  }

  void addHits(std::size_t count, WordId firstId = 0) {
    for (std::size_t i = 0; i < count; ++i) sync->addHit(WordHit{firstId + static_cast<WordId>(i), 40, 0.9});
  }
};

}  // namespace

namespace td {
void PrintTo(const WordIdSet& set, std::ostream* os) {
  *os << "{";
  for (auto id : set) *os << " " << id;
  *os << " }";
}
}  // namespace td

namespace {

bool hasTail(const Chunk& c) {
  return !c.readWords.empty() || !c.tajwidMiss.empty() || !c.tajwidRules.empty() || !c.tajwidFixed.empty() ||
         c.isFinal || c.wantStats;
}

}  // namespace

TEST(CoverageSync, ThresholdCallsOnceEvery300Hits) {
  Session s;
  s.addHits(899);
  EXPECT_EQ(s.thresholdAt, (std::vector<std::size_t>{300, 600}));
  s.addHits(1);
  EXPECT_EQ(s.thresholdAt, (std::vector<std::size_t>{300, 600, 900}));
  EXPECT_TRUE(s.chunks.empty());  // the threshold only asks; the screen decides to flush
}

TEST(CoverageSync, SplitsIntoChunksWithTheTailOnlyOnTheLast) {
  Session s;
  s.addHits(2500);
  s.inferred = {7001, 7002};
  s.sync->markTajwid(42, true);
  s.sync->markTajwid(43, false);
  s.voiced = 1234;

  EXPECT_EQ(test::await(s.sync->flush(true, true)), 3);  // the last upload's answer
  ASSERT_EQ(s.chunks.size(), 3u);
  EXPECT_EQ(s.chunks[0].hits.size(), 1000u);
  EXPECT_EQ(s.chunks[1].hits.size(), 1000u);
  EXPECT_EQ(s.chunks[2].hits.size(), 500u);
  EXPECT_EQ(s.chunks[1].hits.front().wordId, 1000);
  EXPECT_EQ(s.chunks[2].hits.back().wordId, 2499);
  EXPECT_FALSE(hasTail(s.chunks[0]));
  EXPECT_FALSE(hasTail(s.chunks[1]));
  const Chunk& last = s.chunks[2];
  EXPECT_EQ(last.readWords, (std::vector<WordId>{7001, 7002}));
  EXPECT_EQ(last.tajwidMiss, (std::vector<TajwidMissEntry>{{.wordId = 42}, {.wordId = 43}}));
  EXPECT_EQ(last.tajwidRules.size(), 1u);
  EXPECT_EQ(last.tajwidFixed, (std::vector<WordId>{42}));
  EXPECT_TRUE(last.isFinal);
  EXPECT_TRUE(last.wantStats);
  for (const auto& c : s.chunks) EXPECT_EQ(c.voicedMs, 1234);

  // The tail was reported: nothing is pending, so the next ordinary flush sends nothing, and the
  // inferred words already sent are not sent again once a new one joins them.
  EXPECT_EQ(s.sync->sent(), 2500u);
  EXPECT_TRUE(s.sync->changed().empty());
  EXPECT_TRUE(s.sync->fixed().empty());
  EXPECT_EQ(test::await(s.sync->flush()), std::nullopt);
  EXPECT_EQ(s.chunks.size(), 3u);
  s.inferred.insert(7003);
  test::await(s.sync->flush());
  ASSERT_EQ(s.chunks.size(), 4u);
  EXPECT_TRUE(s.chunks[3].hits.empty());
  EXPECT_EQ(s.chunks[3].readWords, (std::vector<WordId>{7003}));
  EXPECT_FALSE(s.chunks[3].isFinal);
}

// The session's end goes even when its hits went before it: one final chunk without hits, with the
// tail and the voiced time; later empty flushes, final or not, send nothing.
TEST(CoverageSync, FinalizingWithNothingPendingSendsTheSessionsEndOnce) {
  Session s;
  s.addHits(5);
  s.voiced = 60000;
  EXPECT_EQ(test::await(s.sync->flush()), 1);  // a timed upload took every hit
  EXPECT_EQ(test::await(s.sync->flush()), std::nullopt);
  ASSERT_EQ(s.chunks.size(), 1u);
  EXPECT_FALSE(s.chunks[0].isFinal);

  s.voiced = 120000;
  EXPECT_EQ(test::await(s.sync->flush(true, true)), 2);
  ASSERT_EQ(s.chunks.size(), 2u);
  const Chunk& end = s.chunks[1];
  EXPECT_TRUE(end.hits.empty());
  EXPECT_TRUE(end.isFinal);
  EXPECT_TRUE(end.wantStats);
  EXPECT_EQ(end.voicedMs, 120000);
  EXPECT_EQ(end.tajwidRules.size(), 1u);

  // The close's final flush has nothing more to say; words filled in later still go.
  EXPECT_EQ(test::await(s.sync->flush(true)), std::nullopt);
  EXPECT_EQ(s.chunks.size(), 2u);
  s.inferred = {7001};
  EXPECT_EQ(test::await(s.sync->flush(true)), 3);
  ASSERT_EQ(s.chunks.size(), 3u);
  EXPECT_EQ(s.chunks[2].readWords, (std::vector<WordId>{7001}));
  EXPECT_TRUE(s.chunks[2].isFinal);

  // An end the service could not take for a time is kept, once.
  Session t(true);
  t.failAt[1] = std::make_exception_ptr(ApiStatusException(503, "Gagal (503)"));
  EXPECT_THROW(test::await(t.sync->flush(true, true)), ApiStatusException);
  ASSERT_EQ(t.kept.size(), 1u);
  EXPECT_TRUE(t.kept[0].hits.empty());
  EXPECT_TRUE(t.kept[0].isFinal);
  t.sync->keepUnsent();
  EXPECT_EQ(t.kept.size(), 1u);
  EXPECT_EQ(t.chunks.size(), 1u);
}

TEST(CoverageSync, TemporaryFailureKeepsTheChunkForTheNextFlush) {
  Session s;
  s.addHits(2500);
  s.sync->markTajwid(5, true);
  s.failAt[2] = std::make_exception_ptr(ApiStatusException(503, "Gagal (503)"));

  auto first = s.sync->flush(true);
  EXPECT_THROW(test::await(first), ApiStatusException);
  EXPECT_EQ(s.chunks.size(), 2u);  // the third chunk was not sent
  EXPECT_EQ(s.sync->sent(), 1000u);
  EXPECT_EQ(s.sync->lastError(), SyncError{SyncErrorKind::sementara});
  EXPECT_EQ(s.sync->fixed(), WordIdSet{5});  // the tail's sets are untouched

  s.failAt.clear();
  test::await(s.sync->flush(true));
  ASSERT_EQ(s.chunks.size(), 4u);
  EXPECT_EQ(s.chunks[2].hits.front().wordId, 1000);  // the former second chunk again
  EXPECT_EQ(s.chunks[3].hits.size(), 500u);
  EXPECT_EQ(s.chunks[3].tajwidFixed, (std::vector<WordId>{5}));
  EXPECT_EQ(s.sync->lastError(), std::nullopt);
}

TEST(CoverageSync, AFinalizingFlushThatFailsForATimeHandsItsRestToKeepInOrder) {
  const auto unavailable = std::make_exception_ptr(ApiStatusException(503, "Gagal (503)"));
  Session s(true);
  s.addHits(2500);
  s.inferred = {7001};
  s.sync->markTajwid(5, true);
  s.failAt[2] = unavailable;
  EXPECT_THROW(test::await(s.sync->flush(true, true)), ApiStatusException);
  ASSERT_EQ(s.chunks.size(), 2u);  // no upload after the failure
  ASSERT_EQ(s.kept.size(), 2u);    // the failed chunk and the rest of the flush
  EXPECT_EQ(s.kept[0].hits.size(), 1000u);
  EXPECT_EQ(s.kept[0].hits.front().wordId, 1000);
  EXPECT_FALSE(hasTail(s.kept[0]));
  EXPECT_EQ(s.kept[1].hits.size(), 500u);
  EXPECT_TRUE(s.kept[1].isFinal && s.kept[1].wantStats);
  EXPECT_EQ(s.kept[1].readWords, (std::vector<WordId>{7001}));
  EXPECT_EQ(s.kept[1].tajwidFixed, (std::vector<WordId>{5}));
  EXPECT_EQ(s.sync->sent(), 2500u);
  EXPECT_TRUE(s.sync->keptForLater());
  EXPECT_EQ(s.sync->lastError(), SyncError{SyncErrorKind::sementara});

  // Later flushes go behind the kept chunks, never ahead of them to the service: the close's final
  // flush (only the tail) and the hits that came after.
  EXPECT_EQ(test::await(s.sync->flush(true)), std::nullopt);
  s.addHits(3);
  EXPECT_EQ(test::await(s.sync->flush()), std::nullopt);
  EXPECT_EQ(s.chunks.size(), 2u);
  // The close's tail was reported with the kept chunk: no empty chunk is kept for it.
  ASSERT_EQ(s.kept.size(), 3u);
  EXPECT_EQ(s.kept[2].hits.size(), 3u);
  EXPECT_FALSE(s.kept[2].isFinal);

  // Neither a flush that does not finalize nor a permanent refusal keeps anything.
  for (bool finalize : {false, true}) {
    Session t(true);
    t.addHits(10);
    t.failAt[1] = finalize ? std::make_exception_ptr(ApiStatusException(422, "x")) : unavailable;
    EXPECT_ANY_THROW(test::await(t.sync->flush(finalize)));
    EXPECT_TRUE(t.kept.empty());
    EXPECT_EQ(t.sync->sent(), 0u);
    EXPECT_FALSE(t.sync->keptForLater());
  }
}

TEST(CoverageSync, AtTheQuitWhatIsNotAcceptedIsKeptAndAnUploadUnderWayChangesNothing) {
  Session s(true);
  s.hold = true;
  s.addHits(1200);
  auto flush = s.sync->flush(true);
  ASSERT_EQ(s.chunks.size(), 1u);  // the first 1000 under way
  s.sync->keepUnsent();
  ASSERT_EQ(s.kept.size(), 2u);  // those, unanswered, and the 200 after them
  EXPECT_EQ(s.kept[0].hits.size(), 1000u);
  EXPECT_EQ(s.kept[1].hits.size(), 200u);
  EXPECT_TRUE(s.kept[1].isFinal);
  s.gates[0].complete();
  EXPECT_EQ(test::await(flush), std::nullopt);
  EXPECT_EQ(s.chunks.size(), 1u);
  EXPECT_EQ(s.sync->sent(), 1200u);
  // Uploads have stopped for the session.
  s.hold = false;
  s.addHits(3);
  EXPECT_EQ(test::await(s.sync->flush(true)), std::nullopt);
  EXPECT_EQ(s.chunks.size(), 1u);
}

TEST(CoverageSync, ErrorClasses) {
  struct Case {
    std::string name;
    std::exception_ptr error;
    SyncErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"400", std::make_exception_ptr(ApiStatusException(400, "x")), SyncErrorKind::permanen},
      {"401", std::make_exception_ptr(ApiStatusException(401, "x")), SyncErrorKind::permanen},
      {"422", std::make_exception_ptr(ApiStatusException(422, "x")), SyncErrorKind::permanen},
      {"499", std::make_exception_ptr(ApiStatusException(499, "x")), SyncErrorKind::permanen},
      {"408", std::make_exception_ptr(ApiStatusException(408, "x")), SyncErrorKind::sementara},
      {"429", std::make_exception_ptr(ApiStatusException(429, "x")), SyncErrorKind::sementara},
      {"399", std::make_exception_ptr(ApiStatusException(399, "x")), SyncErrorKind::sementara},
      {"500", std::make_exception_ptr(ApiStatusException(500, "x")), SyncErrorKind::sementara},
      {"connection", std::make_exception_ptr(ConnectionError("reset")), SyncErrorKind::sementara},
      {"time-out", std::make_exception_ptr(TimeoutException(20000, "Future not completed")), SyncErrorKind::sementara},
      {"plain 422 text", std::make_exception_ptr(Exception("Gagal (422)")), SyncErrorKind::sementara},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.addHits(10);
    s.failAt[1] = c.error;
    EXPECT_ANY_THROW(test::await(s.sync->flush()));
    EXPECT_EQ(s.sync->lastError(), SyncError{c.kind});

    // A permanent rejection stops every later flush without an upload; a temporary one retries.
    s.failAt.clear();
    s.addHits(5);
    auto later = test::await(s.sync->flush(true, true));
    if (c.kind == SyncErrorKind::permanen) {
      EXPECT_EQ(later, std::nullopt);
      EXPECT_EQ(s.chunks.size(), 1u);
      EXPECT_EQ(s.sync->hits().size(), 15u);  // still collected
    } else {
      EXPECT_EQ(later, 2);
      EXPECT_EQ(s.chunks.back().hits.size(), 15u);
    }
  }
  EXPECT_EQ(toString(SyncErrorKind::permanen), "SyncErrorKind.permanen");
}

TEST(CoverageSync, OverlappingFlushesRunOneAfterAnother) {
  Session s;
  s.hold = true;
  s.addHits(3);
  s.sync->markTajwid(9, false);

  auto a = s.sync->flush();
  auto b = s.sync->flush(true, true);
  test::drain();
  ASSERT_EQ(s.chunks.size(), 1u);  // b waits for a
  EXPECT_EQ(s.chunks[0].hits.size(), 3u);

  // Marks and hits arriving during a's upload: a word marked again meanwhile stays changed only when
  // it was not in the copy a sent.
  s.sync->markTajwid(9, true);
  s.sync->markTajwid(10, false);
  s.addHits(2, 100);
  s.failAt[1] = std::make_exception_ptr(ConnectionError("reset"));
  s.gates[0].complete();
  EXPECT_THROW(test::await(a), ConnectionError);

  // a failed: nothing of it counts, and b still runs, sending everything pending.
  test::runUntil([&] { return s.gates.size() == 2; });
  ASSERT_EQ(s.chunks.size(), 2u);
  EXPECT_EQ(s.chunks[1].hits.size(), 5u);
  EXPECT_TRUE(s.chunks[1].isFinal);
  s.gates[1].complete();
  EXPECT_EQ(test::await(b), 2);
  EXPECT_EQ(s.sync->changed(), WordIdSet{});
  EXPECT_EQ(s.sync->fixed(), WordIdSet{});

  // With success: a's copy is removed, a word marked during the upload stays for the next report.
  s.sync->markTajwid(11, false);
  s.addHits(1, 200);
  auto c = s.sync->flush();
  test::drain();
  ASSERT_EQ(s.gates.size(), 3u);
  s.sync->markTajwid(12, false);
  s.gates[2].complete();
  test::await(c);
  EXPECT_EQ(s.sync->changed(), WordIdSet{12});
}
