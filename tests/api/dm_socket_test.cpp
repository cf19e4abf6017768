// The direct-message socket: its reconnect state machine in virtual time, and its protocol against
// the fake service's /dm/stream (real WebSockets over loopback).
#include <gtest/gtest.h>

#include "api/dm_socket.h"
#include "fake_service/fake_service.h"
#include "support/loop.h"
#include "support/temp_dir.h"

namespace td {
namespace {

using fake::Fault;
using namespace std::chrono_literals;

class DmSocketTest : public ::testing::Test {
protected:
  void SetUp() override {
    setScheduler(&sched);
    setBaseUrl(fake.baseUrl());
    auth.emplace(test::await(Auth::load({tmp.path(), Prefs::Secrets::kOff})));
    test::await(auth->save("tok-9", 9, "Ani"));
  }
  void TearDown() override {
    setBaseUrl(std::nullopt);
    setScheduler(nullptr);
  }

  std::size_t upgrades() { return fake.count("GET", "/dm/stream"); }

  // Lets real I/O run until the socket waits for its next attempt.
  void untilWaiting(DmSocket& s) {
    ASSERT_TRUE(test::runUntil([&] { return s.state() == DmSocket::State::kWaiting; }, 5s));
  }

  // The next attempt starts exactly `delayMs` after the failure.
  void expectReconnectAfter(DmSocket& s, int delayMs) {
    const auto before = upgrades();
    EXPECT_EQ(sched.pending(), 1u);  // one pending reconnect, no connection
    sched.advance(Millis(delayMs - 1));
    test::drain();
    EXPECT_EQ(s.state(), DmSocket::State::kWaiting);
    EXPECT_EQ(upgrades(), before);
    sched.advance(1ms);
    EXPECT_EQ(s.state(), DmSocket::State::kConnecting);
    ASSERT_TRUE(test::runUntil([&] { return upgrades() == before + 1; }, 5s));
  }

  FakeScheduler sched;
  fake::FakeService fake;
  test::TempDir tmp;
  std::optional<Auth> auth;
};

TEST_F(DmSocketTest, WithoutTokenStaysIdleUntilDisposed) {
  fake.onWebSocket("/dm/stream", {});
  test::await(auth->logout());
  DmSocket socket(*auth);
  int done = 0, events = 0;
  auto sub = socket.events().listen([&](const json::Json&) { ++events; }, [&] { ++done; });
  test::runFor(100ms);
  EXPECT_EQ(socket.state(), DmSocket::State::kIdle);
  EXPECT_EQ(sched.pending(), 0u);
  EXPECT_EQ(upgrades(), 0u);
  socket.dispose();
  socket.dispose();
  test::drain();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(events, 0);
}

TEST_F(DmSocketTest, BackOffWhileTheServiceRefuses) {
  const auto route = fake.onWebSocket("/dm/stream", {});
  fake.script(route, Fault::closeConnection, 20);
  DmSocket socket(*auth);
  for (int delay : {1000, 2000, 4000, 8000, 15000, 15000}) {
    SCOPED_TRACE(delay);
    untilWaiting(socket);
    expectReconnectAfter(socket, delay);
  }
  socket.dispose();
  EXPECT_EQ(sched.pending(), 0u);
}

TEST_F(DmSocketTest, TokenFrameEventsAndReconnectAfterAnEvent) {
  const auto route = fake.onWebSocket(
      "/dm/stream", {.onFrame = [](fake::WsConnection& c, const fake::WsFrame&) {
        c.sendBinary("\x01\x02");
        c.sendText("not json");
        c.sendText("[1,2]");
        c.sendJson({{"type", "message"}, {"message", {{"id", 1}, {"body", std::string(200 * 1024, 'a')}}}});
        c.sendJson({{"type", "deleted"}, {"id", 4}});
        c.close();
      }});
  // One refused attempt first, so the wait has grown before the connection that delivers events.
  fake.script(route, {Fault::closeConnection});
  DmSocket socket(*auth);
  std::vector<json::Json> events;
  auto sub = socket.events().listen([&](const json::Json& e) { events.push_back(e); });
  untilWaiting(socket);
  EXPECT_EQ(socket.backoff(), 2000ms);
  expectReconnectAfter(socket, 1000);

  untilWaiting(socket);  // events delivered, then the server closed
  ASSERT_TRUE(test::runUntil([&] { return events.size() == 2; }, 5s));
  EXPECT_EQ(events[0]["type"], "message");
  EXPECT_EQ(events[0]["message"]["body"].get<std::string>().size(), 200u * 1024);  // above libsoup's 128 KiB
  EXPECT_EQ(events[1], (json::Json{{"type", "deleted"}, {"id", 4}}));

  auto ws = fake.lastWs("/dm/stream");
  ASSERT_TRUE(ws);
  const auto frames = ws->frames();
  ASSERT_EQ(frames.size(), 1u);  // the token frame, and nothing else
  EXPECT_FALSE(frames[0].binary);
  EXPECT_EQ(frames[0].json(), (json::Json{{"token", "tok-9"}}));

  // Frames reset the wait: retried after 1 s, not 2 s.
  expectReconnectAfter(socket, 1000);
  EXPECT_LE(fake.openWsCount("/dm/stream"), 1u);
}

TEST_F(DmSocketTest, AbortedConnectionSchedulesOneReconnect) {
  fake.onWebSocket("/dm/stream", {.onFrame = [](fake::WsConnection& c, const fake::WsFrame&) { c.abort(); }});
  DmSocket socket(*auth);
  untilWaiting(socket);
  test::runFor(100ms);  // a late "closed" after the "error" must not add a second timer
  EXPECT_EQ(sched.pending(), 1u);
  EXPECT_EQ(socket.backoff(), 2000ms);
  expectReconnectAfter(socket, 1000);
}

TEST_F(DmSocketTest, DisposeEndsForGood) {
  fake.onWebSocket("/dm/stream", {.onFrame = [](fake::WsConnection& c, const fake::WsFrame&) {
                     c.sendJson({{"type", "read"}});
                   }});
  int done = 0;
  {
    // Disposed while the handshake is still running.
    DmSocket connecting(*auth);
    auto sub = connecting.events().listen({}, [&] { ++done; });
    EXPECT_EQ(connecting.state(), DmSocket::State::kConnecting);
    connecting.dispose();
    test::runFor(200ms);
    EXPECT_EQ(connecting.state(), DmSocket::State::kClosed);
    EXPECT_EQ(done, 1);
  }
  test::runFor(100ms);
  EXPECT_EQ(fake.openWsCount("/dm/stream"), 0u);

  // Disposed with a reconnect pending: the timer never opens a connection.
  fake.clearLog();
  DmSocket open(*auth);
  std::vector<json::Json> events;
  auto sub = open.events().listen([&](const json::Json& e) { events.push_back(e); }, [&] { ++done; });
  ASSERT_TRUE(test::runUntil([&] { return events.size() == 1; }, 5s));
  fake.lastWs("/dm/stream")->close();
  untilWaiting(open);
  open.dispose();
  sched.advance(20s);
  test::runFor(100ms);
  EXPECT_EQ(upgrades(), 1u);
  EXPECT_EQ(done, 2);
}

}  // namespace
}  // namespace td
