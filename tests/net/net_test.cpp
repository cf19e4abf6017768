// The shared client against the loopback fake: attempts as the server saw them, waits, time limits.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "core/gobj.h"
#include "fake_service/fake_service.h"
#include "net/net.h"
#include "support/loop.h"

namespace td {
namespace {

using fake::Fault;
using namespace std::chrono_literals;

// A port bound and never listened on refuses every connection, and no other test can take it
// meanwhile (a service's port let go could be).
struct RefusingPort {
  int fd = -1;
  int port = 0;
  bool open() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
    port = ntohs(addr.sin_port);
    return true;
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  ~RefusingPort() {
    if (fd >= 0) close(fd);
  }
};

class NetTest : public ::testing::Test {
protected:
  void SetUp() override {
    setBaseUrl(fake.baseUrl());
    // Short enough for the stall cases, long enough for a loaded machine under ASan.
    net().setTimeLimit(2s);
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
  const char* method;
  std::vector<Fault> faults;
  bool multipart;
  Outcome outcome;
  int status;               // kStatus
  std::size_t attempts;     // as the server counted them
  std::vector<int> gapsMs;  // minimum time between successive attempts
};

std::string describe(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  }
}

// A GET is sent again after any connection failure; POST, PUT and DELETE only after a 503 (a
// connection that broke after the request was read may have let the service act on it).
TEST_F(NetTest, RetryPolicyAgainstTheService) {
  const auto closed = Fault::closeConnection, reset = Fault::resetConnection;
  const std::vector<TransportCase> cases = {
      {"GET: two closed connections then 200", "GET", {closed, closed}, false, Outcome::kStatus, 200, 3, {250, 500}},
      {"GET: a reset then 200", "GET", {reset}, false, Outcome::kStatus, 200, 2, {250}},
      {"GET: three closed connections",
       "GET",
       {closed, closed, closed},
       false,
       Outcome::kConnectionError,
       0,
       3,
       {250, 500}},
      {"POST: a reset after the request was read", "POST", {reset, reset}, false, Outcome::kConnectionError, 0, 1, {}},
      {"POST: a closed connection", "POST", {closed, closed}, false, Outcome::kConnectionError, 0, 1, {}},
      {"PUT: a reset", "PUT", {reset}, false, Outcome::kConnectionError, 0, 1, {}},
      {"DELETE: a reset", "DELETE", {reset}, false, Outcome::kConnectionError, 0, 1, {}},
      {"POST: multipart body replayed after a 503",
       "POST",
       {Fault::status(503)},
       true,
       Outcome::kStatus,
       200,
       2,
       {250}},
      {"POST: three 503s: the third is handed over",
       "POST",
       {Fault::status(503), Fault::status(503), Fault::status(503)},
       false,
       Outcome::kStatus,
       503,
       3,
       {250, 500}},
      {"POST: 503 then 404: the 404 at once",
       "POST",
       {Fault::status(503), Fault::status(404)},
       false,
       Outcome::kStatus,
       404,
       2,
       {250}},
      {"stalled head: not retried", "GET", {Fault::stallHead}, false, Outcome::kTimeout, 0, 1, {}},
      {"stalled body: not retried", "POST", {Fault::stallBody(4)}, false, Outcome::kTimeout, 0, 1, {}},
      {"201 is an answer, not retried",
       "POST",
       {Fault::status(201, {{"ok", true}})},
       false,
       Outcome::kStatus,
       201,
       1,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearScripts();
    fake.clearLog();
    const auto route = fake.on(c.method, "/echo", fake::json(200, {{"ok", true}}));
    fake.script(route, c.faults);

    HttpRequest req;
    req.method = c.method;
    req.url = serviceUrl("/echo");
    req.headers = {{"X-Probe", "1"}};
    const bool hasBody = std::string(c.method) != "GET";
    if (c.multipart) {
      req.multipart = std::vector<MultipartPart>{{"file", std::string("\x00\x01png", 5), "a.png", "image/png"}};
    } else if (hasBody) {
      req.headers["Content-Type"] = "application/json";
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
      case Outcome::kConnectionError: EXPECT_THROW(task.result(), ConnectionError); break;
      case Outcome::kTimeout: EXPECT_THROW(task.result(), TimeoutException); break;
    }

    const auto seen = fake.find(c.method, "/echo");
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
    } else if (hasBody) {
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

// A refused connection never carried the request: a POST is tried three times like a GET.
TEST_F(NetTest, RefusedPortFailsAfterThreeAttempts) {
  RefusingPort port;
  ASSERT_TRUE(port.open());
  const std::string url = port.url("/me");
  for (const char* method : {"GET", "POST"}) {
    SCOPED_TRACE(method);
    HttpRequest req;
    req.method = method;
    req.url = url;
    const gint64 start = g_get_monotonic_time();
    try {
      test::await(net().send(req));
      ADD_FAILURE() << "no failure";
    } catch (const ConnectionError& e) {
      EXPECT_FALSE(e.requestSent());
    }
    // Two waits, 250 and 500 ms, between the three attempts.
    EXPECT_GE(g_get_monotonic_time() - start, 750 * 1000);
  }
}

// A name service that knows no name: what a lookup of an unknown host gives, without asking the
// machine's DNS (which may be slow or absent where the tests run).
struct NoNamesResolver {
  GResolver parent;
};
struct NoNamesResolverClass {
  GResolverClass parent;
};
G_DEFINE_TYPE(NoNamesResolver, no_names_resolver, G_TYPE_RESOLVER)
void no_names_resolver_init(NoNamesResolver*) {}
void notFoundAsync(GResolver* resolver, const gchar* name, GResolverNameLookupFlags, GCancellable*,
                   GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(resolver, nullptr, callback, data);
  g_task_return_new_error(task, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "Error resolving \u201c%s\u201d", name);
  g_object_unref(task);
}
GList* notFoundFinish(GResolver*, GAsyncResult* result, GError** error) {
  return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}
void no_names_resolver_class_init(NoNamesResolverClass* klass) {
  auto* r = G_RESOLVER_CLASS(klass);
  r->lookup_by_name_with_flags_async = notFoundAsync;
  r->lookup_by_name_with_flags_finish = notFoundFinish;
  r->lookup_by_name_async = [](GResolver* resolver, const gchar* name, GCancellable* cancel, GAsyncReadyCallback cb,
                               gpointer data) {
    notFoundAsync(resolver, name, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, cancel, cb, data);
  };
  r->lookup_by_name_finish = notFoundFinish;
}

// Every failure of the transport reaches the screens in the user's language, as a plain failure
// ("Exception: " + message) or a time-out whose text form says so; the kinds and the rule of what
// may be sent again stay.
TEST_F(NetTest, TransportFailuresSpeakIndonesian) {
  RefusingPort port;
  ASSERT_TRUE(port.open());
  const std::string refusing = port.url("/me");
  const auto route = fake.on("GET", "/me", fake::json(200, {{"ok", true}}));
  // A server that answers a TLS greeting in plain HTTP.
  GPtr<GSocketService> plain(g_socket_service_new());
  const guint16 plainPort = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(plain.get()), nullptr, nullptr);
  g_signal_connect(plain.get(), "incoming", G_CALLBACK(+[](GSocketService*, GSocketConnection* c, GObject*, gpointer) {
                     static const char kAnswer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
                     g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(c)), kAnswer,
                                               sizeof kAnswer - 1, nullptr, nullptr, nullptr);
                     g_io_stream_close(G_IO_STREAM(c), nullptr, nullptr);
                     return TRUE;
                   }),
                   nullptr);
  const std::string https = "https://127.0.0.1:" + std::to_string(plainPort) + "/me";
  // A server that answers the request in another protocol altogether: no HTTP head to read. It
  // reads the request first (on a thread of its own), so that what fails is reading the answer.
  GPtr<GSocketService> other(g_threaded_socket_service_new(4));
  const guint16 otherPort = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(other.get()), nullptr, nullptr);
  g_signal_connect(other.get(), "run",
                   G_CALLBACK(+[](GThreadedSocketService*, GSocketConnection* c, GObject*, gpointer) {
                     std::string request;
                     char buffer[512];
                     while (request.find("\r\n\r\n") == std::string::npos) {
                       const gssize n = g_input_stream_read(g_io_stream_get_input_stream(G_IO_STREAM(c)), buffer,
                                                            sizeof buffer, nullptr, nullptr);
                       if (n <= 0) break;
                       request.append(buffer, std::size_t(n));
                     }
                     static const char kAnswer[] = "SSH-2.0-OpenSSH_9.2p1\r\n\r\n";
                     g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(c)), kAnswer,
                                               sizeof kAnswer - 1, nullptr, nullptr, nullptr);
                     g_io_stream_close(G_IO_STREAM(c), nullptr, nullptr);
                     return TRUE;
                   }),
                   nullptr);
  const std::string notHttp = "http://127.0.0.1:" + std::to_string(otherPort) + "/me";
  // The TLS backend and the system's trust store load at a process's first handshake, which took
  // more than the 2 s limit on a loaded machine under ASan: loaded here, before the clock runs.
  g_object_unref(g_tls_backend_get_default_database(g_tls_backend_get_default()));

  enum class Sent { no, yes, timeout };
  const struct {
    const char* name;
    std::string url;
    std::vector<Fault> faults;
    std::string text;
    Sent sent;
  } cases[] = {
      {"refused", refusing, {}, "Exception: Tidak bisa terhubung ke 127.0.0.1: sambungan ditolak", Sent::no},
      // The kernel refuses a TCP connection to a multicast address: no route for it.
      {"unreachable",
       "http://224.0.0.1:9/me",
       {},
       "Exception: Tidak bisa terhubung ke 224.0.0.1: jaringan tidak terjangkau",
       Sent::no},
      {"name not found",
       "http://tidak-ada.invalid/me",
       {},
       "Exception: Alamat server tidak-ada.invalid tidak ditemukan",
       Sent::no},
      {"TLS to a plain service", https, {}, "Exception: Sambungan aman ke 127.0.0.1 gagal", Sent::no},
      {"closed before an answer",
       serviceUrl("/me"),
       {Fault::closeConnection, Fault::closeConnection, Fault::closeConnection},
       "Exception: Sambungan ke 127.0.0.1 terputus sebelum jawaban lengkap",
       Sent::yes},
      {"an answer that is not HTTP",
       notHttp,
       {},
       "Exception: Sambungan ke 127.0.0.1 terputus sebelum jawaban lengkap",
       Sent::yes},
      {"reset",
       serviceUrl("/me"),
       {Fault::resetConnection, Fault::resetConnection, Fault::resetConnection},
       "Exception: Sambungan ke 127.0.0.1 terputus sebelum jawaban lengkap",
       Sent::yes},
      {"no head in time",
       serviceUrl("/me"),
       {Fault::stallHead},
       "TimeoutException: Server tidak menjawab dalam 2 detik",
       Sent::timeout},
      {"the body stalls",
       serviceUrl("/me"),
       {Fault::stallBody(2)},
       "TimeoutException: Jawaban server terhenti lebih dari 2 detik",
       Sent::timeout},
  };
  GResolver* system = g_resolver_get_default();
  GResolver* none = G_RESOLVER(g_object_new(no_names_resolver_get_type(), nullptr));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearScripts();
    fake.script(route, c.faults);
    g_resolver_set_default(std::string(c.name) == "name not found" ? none : system);
    // The short limit only where it is the point: a handshake on a loaded machine under ASan can
    // take longer than it.
    net().setTimeLimit(c.sent == Sent::timeout ? 2s : TimeoutClient::kDefaultLimit);
    auto task = net().get(c.url);
    test::runUntil([&] { return task.done(); }, 60s);
    ASSERT_TRUE(task.done());
    try {
      (void)task.result();
      ADD_FAILURE() << "no failure";
    } catch (const ConnectionError& e) {
      EXPECT_EQ(e.what(), c.text);
      EXPECT_NE(c.sent, Sent::timeout);
      EXPECT_EQ(e.requestSent(), c.sent == Sent::yes);
    } catch (const TimeoutException& e) {
      EXPECT_EQ(e.what(), c.text);
      EXPECT_EQ(c.sent, Sent::timeout);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "another kind: " << e.what();
    }
  }
  g_resolver_set_default(system);
  g_object_unref(system);
  g_object_unref(none);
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
