// The shared client against the loopback fake: attempts as the server saw them, waits, time limits.
#include <gtest/gtest.h>

#include <functional>

#include "core/gobj.h"
#include "fake_service/fake_service.h"
#include "net/net.h"
#include "support/loop.h"

namespace td {
namespace {

using fake::Fault;
using namespace std::chrono_literals;

class NetTest : public ::testing::Test {
protected:
  void SetUp() override {
    setBaseUrl(fake.baseUrl());
    net().setTimeLimit(400ms);
  }
  void TearDown() override {
    setBaseUrl(std::nullopt);
    net().setTimeLimit(TimeoutClient::kDefaultLimit);
  }
  fake::FakeService fake;
};

enum class Outcome { kStatus, kConnectionError, kTimeout };

struct TransportCase {
  const char* name;
  std::vector<Fault> faults;
  bool multipart;
  Outcome outcome;
  int status;              // kStatus
  std::size_t attempts;    // as the server counted them
  std::vector<int> gapsMs; // minimum time between successive attempts
};

std::string describe(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  }
}

TEST_F(NetTest, RetryPolicyAgainstTheService) {
  const std::vector<TransportCase> cases = {
      {"two closed connections then 200", {Fault::closeConnection, Fault::closeConnection}, false, Outcome::kStatus, 200,
       3, {250, 500}},
      {"multipart body replayed", {Fault::closeConnection}, true, Outcome::kStatus, 200, 2, {250}},
      {"three 503s: the third is handed over", {Fault::status(503), Fault::status(503), Fault::status(503)}, false,
       Outcome::kStatus, 503, 3, {250, 500}},
      {"503 then 404: the 404 at once", {Fault::status(503), Fault::status(404)}, false, Outcome::kStatus, 404, 2, {250}},
      {"three closed connections", {Fault::closeConnection, Fault::closeConnection, Fault::closeConnection}, false,
       Outcome::kConnectionError, 0, 3, {250, 500}},
      {"stalled head: not retried", {Fault::stallHead}, false, Outcome::kTimeout, 0, 1, {}},
      {"stalled body: not retried", {Fault::stallBody(4)}, false, Outcome::kTimeout, 0, 1, {}},
      {"201 is an answer, not retried", {Fault::status(201, {{"ok", true}})}, false, Outcome::kStatus, 201, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearScripts();
    fake.clearLog();
    const auto route = fake.on("POST", "/echo", fake::json(200, {{"ok", true}}));
    fake.script(route, c.faults);

    HttpRequest req;
    req.method = "POST";
    req.url = serviceUrl("/echo");
    req.headers = {{"Content-Type", "application/json"}, {"X-Probe", "1"}};
    if (c.multipart) {
      req.headers.erase("Content-Type");
      req.multipart = std::vector<MultipartPart>{{"file", std::string("\x00\x01png", 5), "a.png", "image/png"}};
    } else {
      req.body = R"({"k":"v","n":1})";
    }
    auto task = net().send(req);
    test::runUntil([&] { return task.done(); }, 10s);
    ASSERT_TRUE(task.done());

    switch (c.outcome) {
      case Outcome::kStatus:
        ASSERT_FALSE(task.error()) << describe(task.error());
        EXPECT_EQ(task.result().status, c.status);
        break;
      case Outcome::kConnectionError:
        EXPECT_THROW(task.result(), ConnectionError);
        break;
      case Outcome::kTimeout:
        EXPECT_THROW(task.result(), TimeoutException);
        break;
    }

    const auto seen = fake.find("POST", "/echo");
    ASSERT_EQ(seen.size(), c.attempts);
    for (const auto& r : seen) {
      EXPECT_EQ(r.body, seen.front().body);
      EXPECT_EQ(r.header("Content-Type"), seen.front().header("Content-Type"));
      EXPECT_EQ(r.header("X-Probe"), "1");
    }
    if (c.multipart) {
      const auto parts = seen.front().multipart();
      ASSERT_EQ(parts.size(), 1u);
      EXPECT_EQ(parts[0].filename, "a.png");
      EXPECT_EQ(parts[0].body, std::string("\x00\x01png", 5));
    } else {
      EXPECT_EQ(seen.front().body, R"({"k":"v","n":1})");
    }
    for (std::size_t i = 0; i < c.gapsMs.size() && i + 1 < seen.size(); ++i)
      EXPECT_GE(seen[i + 1].receivedUs - seen[i].receivedUs, c.gapsMs[i] * 1000) << "gap " << i;
  }
}

// libsoup re-sends an idempotent request by itself when a reused keep-alive connection closes before
// the answer; the server must still see exactly our three attempts.
TEST_F(NetTest, NoHiddenResendOnReusedConnection) {
  const auto route = fake.on("GET", "/me/stats", fake::json(200, {{"ayat", 1}}));
  ASSERT_EQ(test::await(net().get(serviceUrl("/me/stats"))).status, 200);  // leaves an idle connection
  fake.clearLog();
  fake.script(route, {Fault::closeConnection, Fault::closeConnection, Fault::closeConnection});
  EXPECT_THROW(test::await(net().get(serviceUrl("/me/stats"))), ConnectionError);
  EXPECT_EQ(fake.count("GET", "/me/stats"), 3u);

  fake.clearLog();
  fake.script(route, {Fault::closeConnection});
  EXPECT_EQ(test::await(net().get(serviceUrl("/me/stats"))).status, 200);
  const auto seen = fake.find("GET", "/me/stats");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_GE(seen[1].receivedUs - seen[0].receivedUs, 250 * 1000);
}

// Our guard against libsoup's own re-sends must leave its redirects alone.
TEST_F(NetTest, RedirectsAreFollowedOnce) {
  fake.on("GET", "/old", fake::empty(302).header("Location", "/new"));
  fake.on("GET", "/new", fake::json(200, {{"ok", true}}));
  const auto r = test::await(net().get(serviceUrl("/old")));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(fake.count("GET", "/old"), 1u);
  EXPECT_EQ(fake.count("GET", "/new"), 1u);
}

TEST_F(NetTest, RefusedPortFailsAfterThreeAttempts) {
  std::string url;
  {
    fake::FakeService gone;
    url = gone.baseUrl() + "/me";
  }
  const gint64 start = g_get_monotonic_time();
  EXPECT_THROW(test::await(net().get(url)), ConnectionError);
  // Two waits, 250 and 500 ms, between the three attempts.
  EXPECT_GE(g_get_monotonic_time() - start, 750 * 1000);
}

TEST_F(NetTest, AbortIsNotRetried) {
  fake.on("GET", "/slow", fake::json(200, {}));
  fake.script("GET /slow", {Fault::stallHead});
  GPtr<GCancellable> cancel(g_cancellable_new());
  HttpRequest req;
  req.url = serviceUrl("/slow");
  req.cancellable = cancel.get();
  net().setTimeLimit(10s);
  auto task = net().send(req);
  test::runUntil([&] { return fake.count("GET", "/slow") == 1; }, 5s);
  g_cancellable_cancel(cancel.get());
  EXPECT_THROW(test::await(task), Aborted);
  test::runFor(400ms);
  EXPECT_EQ(fake.count("GET", "/slow"), 1u);
}

// An answer that never ends, or that announces 10 GB, fails at the call's limit instead of growing
// in memory; one that announces too much fails before its body is read (here it never comes).
TEST_F(NetTest, BodiesStopAtTheirLimit) {
  Fault stalledHuge = Fault::stallBody(0);
  stalledHuge.statedLength = std::uint64_t(10) << 30;
  const struct {
    const char* name;
    Fault fault;
    std::size_t limit;
  } cases[] = {
      {"endless chunked body, default limit", Fault::endlessBody(), kDefaultBodyLimit},
      {"endless body under a 10 GB length", Fault::endlessBody(std::uint64_t(10) << 30), kDefaultBodyLimit},
      {"10 GB announced, nothing sent", stalledHuge, kLargeBodyLimit},
      {"one byte over the limit announced", Fault::endlessBody(kDefaultBodyLimit + 1), kDefaultBodyLimit},
  };
  const auto route = fake.on("GET", "/leaderboard", fake::json(200, {{"peringkat", fake::Json::array()}}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.script(route, {c.fault});
    auto task = net().get(serviceUrl("/leaderboard"), {}, c.limit);
    test::runUntil([&] { return task.done(); }, 60s);
    ASSERT_TRUE(task.done());
    EXPECT_THROW(task.result(), ResponseTooLarge);
  }
  // A body of exactly the limit is read whole.
  fake.on("GET", "/exact", fake::bytes(200, std::string(1000, 'x')));
  HttpRequest exact;
  exact.url = serviceUrl("/exact");
  exact.maxBodyBytes = 1000;
  EXPECT_EQ(test::await(net().send(exact)).body.size(), 1000u);
  exact.maxBodyBytes = 999;
  EXPECT_THROW(test::await(net().send(exact)), ResponseTooLarge);
}

TEST_F(NetTest, AnswerTextFollowsItsCharset) {
  fake.on("GET", "/latin", fake::bytes(200, "caf\xe9", "text/plain"));
  fake.on("GET", "/json", fake::bytes(200, "{\"n\":\"caf\xc3\xa9\"}", "application/json"));
  EXPECT_EQ(test::await(net().get(serviceUrl("/latin"))).text(), "caf\xc3\xa9");
  EXPECT_EQ(test::await(net().get(serviceUrl("/json"))).json()["n"], "caf\xc3\xa9");
}

// The limit itself: the default 30 s for the head, in real time.
TEST_F(NetTest, DefaultHeadLimitIsThirtySeconds) {
  net().setTimeLimit(TimeoutClient::kDefaultLimit);
  fake.on("GET", "/stall", fake::json(200, {}));
  fake.script("GET /stall", {Fault::stallHead});
  const gint64 start = g_get_monotonic_time();
  auto task = net().get(serviceUrl("/stall"));
  test::runUntil([&] { return task.done(); }, 40s);
  ASSERT_TRUE(task.done());
  EXPECT_THROW(task.result(), TimeoutException);
  EXPECT_GE(g_get_monotonic_time() - start, 30 * 1000 * 1000);
  EXPECT_EQ(fake.count("GET", "/stall"), 1u);
}

}  // namespace
}  // namespace td
