// The remote engine against the fake service's /align: the hello, audio and voiced-time frames,
// ready, error, hits, done, re-anchoring on a new connection, and stops at any moment.
#include <gtest/gtest.h>

#include "align_script.h"
#include "alignment/remote_engine.h"
#include "core/errors.h"
#include "support/loop.h"

namespace td {
namespace {

using test::AlignScript;
using OnHello = AlignScript::OnHello;

// Reads a task without awaiting it, so a test can look at one that is still pending. Tests compare
// the text, and a task that never ended then fails as "still waiting".
std::string outcomeOf(const Task<void>& t) {
  if (!t.done()) return "still waiting";
  if (!t.error()) return "ok";
  return errorText(t.error());
}

// The callbacks hold this object's address, so it must stay where it was built. The subscription
// is the last member: it starts after the fields the callbacks write to and is destroyed before
// them. Closings are counted rather than flagged, so that a second one would be noticed.
struct HitListener {
  std::vector<WordHit> hits;
  int done = 0;
  Subscription sub;
  explicit HitListener(Stream<WordHit> s)
      : sub(s.listen([this](const WordHit& h) { hits.push_back(h); }, [this] { ++done; })) {}
};

// The handler shares the script with the test, so a test can change the answers after SetUp and
// before it connects. Most checks are made on what the service received, not on the engine's own
// state.
class RemoteEngineTest : public ::testing::Test {
protected:
  void SetUp() override { fake.onWebSocket("/align", test::alignHandler(script)); }
  // Some tests install a clock that lives on their stack. It is gone by now, so the global pointer
  // to it must not stay.
  void TearDown() override { setScheduler(nullptr); }

  std::unique_ptr<RemoteAlignmentEngine> engine(RemoteAlignmentOptions o = {}) {
    // The value is read when the engine asks for it, so a test can change the voiced time between
    // two feeds. A callback already set in the options is kept.
    if (!o.voicedMs) o.voicedMs = [this] { return voiced; };
    return std::make_unique<RemoteAlignmentEngine>(fake.wsUrl() + "/align", std::move(o));
  }
  RemoteAlignmentOptions session() {
    RemoteAlignmentOptions o;
    o.userId = 7;
    o.pageStart = 3;
    o.pageEnd = 4;
    return o;
  }
  // Text frames the service received on connection `i` (0-based), binary ones as "<bin N>".
  std::vector<std::string> framesOf(std::size_t i) {
    auto conns = fake.wsConnections("/align");
    std::vector<std::string> out;
    // A connection not opened yet gives an empty list, which lets framesArrive poll for it.
    if (i >= conns.size()) return out;
    for (const auto& f : conns[i]->frames())
      out.push_back(f.binary ? "<bin " + std::to_string(f.data.size()) + ">" : f.data);
    return out;
  }
  bool framesArrive(std::size_t conn, std::size_t n) {
    return test::runUntil([&] { return framesOf(conn).size() >= n; });
  }
  // An ASSERT in a helper ends the helper only; the calling test goes on after the failure is
  // recorded.
  void startOk(RemoteAlignmentEngine& e, std::vector<std::int64_t> ids) {
    auto t = e.start(std::move(ids));
    test::runUntil([&] { return t.done(); });
    ASSERT_EQ(outcomeOf(t), "ok");
  }
  // Counted at the service, so the closing must really have reached the other end.
  bool allClosed() {
    return test::runUntil([&] { return fake.openWsCount("/align") == 0; });
  }

  std::shared_ptr<AlignScript> script = std::make_shared<AlignScript>();
  fake::FakeService fake;
  std::int64_t voiced = 0;
};

// Fields without a value are left out of the hello instead of being sent as null, zero or false:
// the first row has no token, app_build, assignment_id or personal. The comparison is by text, so
// the order of keys counts too.
TEST_F(RemoteEngineTest, HelloVariants) {
  struct Row {
    std::optional<std::string> token;
    std::int64_t appBuild;
    std::optional<std::int64_t> task;
    bool personal;
    const char* hello;
  } rows[] = {
      {std::nullopt, 0, std::nullopt, false,
       R"({"session":{"user_id":7,"page_start":3,"page_end":4},"expected_word_ids":[11,12]})"},
      {"tok-7", 42, 5, true,
       R"({"token":"tok-7","app_build":42,"session":{"user_id":7,"page_start":3,"page_end":4,"assignment_id":5,"personal":true},"expected_word_ids":[11,12]})"},
  };
  for (const auto& r : rows) {
    auto o = session();
    o.token = r.token;
    o.appBuild = r.appBuild;
    o.assignmentId = r.task;
    o.personal = r.personal;
    EXPECT_EQ(remoteHello(o, {11, 12}), r.hello);
  }
  // What goes over the wire, as the first frame of the connection.
  auto o = session();
  o.token = "tok-7";
  auto e = engine(o);
  startOk(*e, {11, 12});
  ASSERT_TRUE(framesArrive(0, 1));
  EXPECT_EQ(framesOf(0)[0], remoteHello(o, {11, 12}));
  // The token travels in the hello frame and not in the handshake's headers.
  EXPECT_TRUE(fake.lastWs("/align")->request().findHeader("Sec-WebSocket-Protocol") == std::nullopt);
}

TEST_F(RemoteEngineTest, VoicedTimeAfterTheFirstAudioOfEveryConnectionThenEveryFiveSeconds) {
  // The clock is declared before the engine, so it is still alive when the engine is destroyed.
  FakeScheduler clock;
  setScheduler(&clock);
  auto e = engine(session());
  startOk(*e, {11});
  const std::vector<std::uint8_t> chunk(3200, 1);
  voiced = 100;
  (void)e->feed(chunk);
  clock.advance(Millis(5000));
  voiced = 900;
  (void)e->feed(chunk);  // exactly 5 s: not more than 5 s
  // Now 5001 ms have passed since the first report, so the next audio brings one with 1000; the
  // 900 in between was never sent. In all that makes the hello, three audio frames and two
  // reports.
  clock.advance(Millis(1));
  voiced = 1000;
  (void)e->feed(chunk);
  ASSERT_TRUE(framesArrive(0, 6));
  EXPECT_EQ(framesOf(0), (std::vector<std::string>{remoteHello(session(), {11}), "<bin 3200>", R"({"voiced_ms":100})",
                                                   "<bin 3200>", "<bin 3200>", R"({"voiced_ms":1000})"}));

  auto a = e->anchor({21, 22});
  test::runUntil([&] { return a.done(); });
  ASSERT_EQ(outcomeOf(a), "ok");
  (void)e->feed(chunk);
  (void)e->feed(chunk);
  // The new connection reports after its first audio although the clock has not moved since the
  // last report. The second audio brings none, as no time has passed on this connection.
  ASSERT_TRUE(framesArrive(1, 4));
  EXPECT_EQ(framesOf(1), (std::vector<std::string>{remoteHello(session(), {21, 22}), "<bin 3200>",
                                                   R"({"voiced_ms":1000})", "<bin 3200>"}));
  EXPECT_FALSE(fake.wsConnections("/align")[0]->isOpen());  // the old page's connection was closed
}

// An error value that is a string becomes the message as it is, and any other value is written out
// as JSON. A connection closed before "ready" has a message of its own.
TEST_F(RemoteEngineTest, StartFailures) {
  struct Row {
    OnHello onHello;
    fake::Json errorValue;
    const char* expected;
  } rows[] = {
      {OnHello::error, "sesi ditolak", "Bad state: sesi ditolak"},
      {OnHello::error, {{"code", 4}}, R"(Bad state: {"code":4})"},
      {OnHello::close, nullptr, "Exception: WebSocket ditutup sebelum ready"},
  };
  for (const auto& r : rows) {
    script->onHello = {r.onHello};
    script->errorValue = r.errorValue;
    auto e = engine(session());
    auto t = e->start({11});
    test::runUntil([&] { return t.done(); });
    EXPECT_EQ(outcomeOf(t), r.expected);
    EXPECT_TRUE(allClosed());  // a refused session is not kept open
  }
  auto refused = std::make_unique<RemoteAlignmentEngine>("ws://127.0.0.1:1/align", session());
  auto t = refused->start({11});
  test::runUntil([&] { return t.done(); });
  // The rest of the text depends on how the connection attempt failed, so just the prefix is
  // checked.
  EXPECT_EQ(outcomeOf(t).rfind("Exception: ", 0), 0u) << outcomeOf(t);

  // After "ready" an error changes nothing.
  script->onHello = {OnHello::ready};
  script->errorAfterReady = true;
  auto e = engine(session());
  startOk(*e, {11});
  // Nothing visible marks an error that was ignored, so the loop runs a while to let the frame
  // arrive.
  test::runFor(Millis(50));
  EXPECT_TRUE(e->connected());
}

// An "error" frame whose value is nested 200,000 deep is not JSON the engine reads: it is dropped
// like any malformed frame, and the next frame still counts.
TEST_F(RemoteEngineTest, DeeplyNestedErrorFrameIsDropped) {
  fake::WsHandler h;
  h.onFrame = [](fake::WsConnection& c, const fake::WsFrame& f) {
    // Answers the hello alone, known by its "session" key; other frames get no reply.
    if (f.binary || f.data.find("\"session\"") == std::string::npos) return;
    c.sendText(R"({"error":)" + std::string(200000, '[') + std::string(200000, ']') + "}");
    c.sendText(R"({"error":"sesi ditolak"})");
  };
  fake.onWebSocket("/align", h);
  auto e = engine(session());
  auto t = e->start({11});
  test::runUntil([&] { return t.done(); });
  // The text is that of the second frame, so the first neither ended the start nor cost the
  // connection.
  EXPECT_EQ(outcomeOf(t), "Bad state: sesi ditolak");
}

TEST_F(RemoteEngineTest, NoReadyWithinFifteenSeconds) {
  FakeScheduler clock;
  setScheduler(&clock);
  script->onHello = {OnHello::silence};
  auto e = engine(session());
  auto t = e->start({11});
  // Time moves only after the hello has arrived, when the engine is waiting for "ready".
  ASSERT_TRUE(framesArrive(0, 1));
  // One millisecond short of the limit the start must still be pending; the next step reaches it
  // exactly.
  clock.advance(RemoteAlignmentEngine::readyLimit - Millis(1));
  test::drain();
  EXPECT_FALSE(t.done());
  clock.advance(Millis(1));
  test::runUntil([&] { return t.done(); });
  EXPECT_EQ(outcomeOf(t), "TimeoutException after 0:00:15.000000: Future not completed");
  EXPECT_TRUE(allClosed());
}

TEST_F(RemoteEngineTest, HitsInOrderWithoutTajwidAndMalformedEntriesSkipped) {
  // A hit is word id, time in ms and score. "x" is no id and 5 is no list, so both are skipped
  // while their neighbours count; the whole number 1 is accepted as a score.
  script->afterReady = {
      {{"hits", {{11, 400, 0.9}, {"x", 1, 1.0}, {12, 800, 1}, 5}}},
      {{"hits", nullptr}, {"done", true}},  // a null "hits" is not hits: this is done
      {{"something", "else"}},
  };
  auto e = engine(session());
  HitListener l(e->hits());
  startOk(*e, {11, 12});
  ASSERT_TRUE(test::runUntil([&] { return l.hits.size() >= 2; }));
  // The wait above ends at two hits; this leaves time for a wrong third one to appear.
  test::runFor(Millis(30));
  ASSERT_EQ(l.hits.size(), 2u);
  EXPECT_EQ(l.hits[0].toString(), "WordHit(11 @400ms 0.90)");
  EXPECT_EQ(l.hits[1].toString(), "WordHit(12 @800ms 1.00)");
  EXPECT_FALSE(l.hits[0].tajwid || l.hits[1].tajwid);
  EXPECT_TRUE(e->connected());
}

TEST_F(RemoteEngineTest, StopSendsStopWaitsForDoneAndClosesEverything) {
  auto e = engine(session());
  HitListener l(e->hits());
  startOk(*e, {11});
  voiced = 2500;
  auto stop = e->stop();
  test::runUntil([&] { return stop.done(); });
  ASSERT_EQ(outcomeOf(stop), "ok");
  // No audio was fed, yet the stop frame carries the voiced time as it is at that moment.
  EXPECT_EQ(framesOf(0).back(), R"({"stop":{"voiced_ms":2500}})");
  EXPECT_EQ(l.done, 1);
  EXPECT_TRUE(allClosed());
  // A second stop and a late anchor both end without an error, and the connection count below
  // shows that neither opened anything.
  auto again = e->stop();
  auto anchor = e->anchor({21});  // after stop: nothing
  test::runFor(Millis(30));
  EXPECT_EQ(outcomeOf(again), "ok");
  EXPECT_EQ(outcomeOf(anchor), "ok");
  EXPECT_EQ(fake.wsConnections("/align").size(), 1u);
  (void)e->feed(std::vector<std::uint8_t>(3200));  // dropped
}

TEST_F(RemoteEngineTest, StopWithoutDoneReturnsAfterThirtySeconds) {
  FakeScheduler clock;
  setScheduler(&clock);
  script->doneOnStop = false;
  auto e = engine(session());
  HitListener l(e->hits());
  startOk(*e, {11});
  auto stop = e->stop();
  // The hello and the stop frame: the engine is now waiting for "done".
  ASSERT_TRUE(framesArrive(0, 2));
  clock.advance(RemoteAlignmentEngine::doneLimit - Millis(1));
  test::runFor(Millis(20));
  EXPECT_FALSE(stop.done());
  EXPECT_TRUE(fake.lastWs("/align")->isOpen());
  clock.advance(Millis(1));
  test::runUntil([&] { return stop.done(); });
  // Running out of time is not an error for the caller: stop ends normally, and the hit stream and
  // the connection are closed as after a real "done".
  EXPECT_EQ(outcomeOf(stop), "ok");
  EXPECT_EQ(l.done, 1);
  EXPECT_TRUE(allClosed());
}

// The issue's rule: a stop while an anchor opens its connection waits for it and closes it; the
// anchor ends quietly; the hit stream closes once; no connection stays open.
TEST_F(RemoteEngineTest, StopDuringAnAnchor) {
  struct Row {
    const char* name;
    OnHello second;
    bool waitForSecondHello;
    bool firstLost = false;  // the first connection has died: the anchor connects at once
  } rows[] = {
      {"while the old page closes", OnHello::ready, false},
      {"while the new page waits for ready", OnHello::silence, true},
      {"while the new connection's handshake runs", OnHello::silence, false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row has its own service, so connection counts start from zero. It is declared before
    // the engine and therefore outlives it.
    fake::FakeService service;
    auto s = std::make_shared<AlignScript>();
    // The answers go by connection: the first becomes ready, the second does what the row says.
    s->onHello = {OnHello::ready, r.second};
    service.onWebSocket("/align", test::alignHandler(s));
    RemoteAlignmentEngine e(service.wsUrl() + "/align", session());
    HitListener l(e.hits());
    auto start = e.start({11});
    test::runUntil([&] { return start.done(); });
    ASSERT_EQ(outcomeOf(start), "ok");
    if (r.firstLost) {
      service.lastWs("/align")->close();
      ASSERT_TRUE(test::runUntil([&] { return !e.connected(); }));
      test::runFor(Millis(100));  // until the client has seen the end as well
    }

    auto anchor = e.anchor({21});
    if (r.waitForSecondHello)
      ASSERT_TRUE(test::runUntil([&] {
        auto c = service.wsConnections("/align");
        return c.size() == 2 && !c[1]->frames().empty();
      }));
    // Where the row waits for no second hello, the loop has not run since anchor was called, so
    // stop meets the anchor at its first pending step.
    auto stop = e.stop();
    test::runUntil([&] { return stop.done() && anchor.done(); });
    EXPECT_EQ(outcomeOf(stop), "ok");
    EXPECT_EQ(outcomeOf(anchor), "ok");
    EXPECT_EQ(l.done, 1);
    EXPECT_TRUE(test::runUntil([&] { return service.openWsCount("/align") == 0; }));
    auto conns = service.wsConnections("/align");
    if (r.waitForSecondHello || r.firstLost) {
      ASSERT_EQ(conns.size(), 2u);
      auto frames = conns[1]->frames();
      // The new connection gets a stop frame although it never became ready. The time is 0 because
      // these options have no voicedMs callback.
      EXPECT_EQ(frames.back().data, R"({"stop":{"voiced_ms":0}})");
    } else {
      EXPECT_EQ(conns.size(), 1u);  // no connection opened after the stop
    }
  }
}

}  // namespace
}  // namespace td
