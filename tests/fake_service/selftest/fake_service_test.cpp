// The fake service seen through a plain libsoup client over loopback.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "fake_service/fake_service.h"
#include "support/loop.h"

using namespace std::chrono_literals;
using td::fake::FakeService;
using td::fake::Fault;
using td::fake::Json;
using td::fake::Request;

namespace {

struct Reply {
  bool done = false;
  // Stays 0 when the connection ends before a response head arrives.
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;
  std::string error;  // "" when the exchange succeeded
};

// One client for the whole test, like the application's shared one (keep-alive included).
class Client {
public:
  Client() : session_(soup_session_new()) {}
  // Aborting cancels requests still in flight, but their callbacks are delivered by the main loop.
  // The loop is drained afterwards so that those callbacks can run and free their contexts.
  ~Client() {
    soup_session_abort(session_);
    g_object_unref(session_);
    td::test::drain();
  }
  SoupSession* session() const { return session_; }

  // Starts a request; the reply fills in as the loop runs.
  std::shared_ptr<Reply> start(const std::string& method, const std::string& url,
                               std::vector<std::pair<std::string, std::string>> headers = {},
                               const std::string& body = {}, GCancellable* cancel = nullptr) {
    // Shared between the caller and the callback, so the reply stays valid whichever of them lets
    // go first.
    auto reply = std::make_shared<Reply>();
    SoupMessage* msg = soup_message_new(method.c_str(), url.c_str());
    for (auto& [k, v] : headers)
      soup_message_headers_append(soup_message_get_request_headers(msg), k.c_str(), v.c_str());
    // An empty body sends neither a body nor a Content-Type, so a test that wants an empty JSON
    // object passes "{}".
    if (!body.empty()) {
      GBytes* b = g_bytes_new(body.data(), body.size());
      soup_message_set_request_body_from_bytes(msg, "application/json", b);
      g_bytes_unref(b);
    }
    // The context carries the reply and the message reference across the asynchronous call. It is
    // released exactly once, by the callback, which runs on success, failure and cancellation
    // alike.
    auto* ctx = new std::pair<std::shared_ptr<Reply>, SoupMessage*>(reply, msg);
    soup_session_send_and_read_async(
        session_, msg, G_PRIORITY_DEFAULT, cancel,
        [](GObject* s, GAsyncResult* res, gpointer p) {
          std::unique_ptr<std::pair<std::shared_ptr<Reply>, SoupMessage*>> ctx(
              static_cast<std::pair<std::shared_ptr<Reply>, SoupMessage*>*>(p));
          auto& [reply, msg] = *ctx;
          GError* error = nullptr;
          GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(s), res, &error);
          // On an error there are no bytes to read or release, so the two branches must stay
          // separate.
          if (error) {
            reply->error = error->message;
            g_error_free(error);
          } else {
            gsize len = 0;
            auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &len));
            // GLib may return a null pointer for zero-length data, which assign must not be given.
            reply->body.assign(data ? data : "", len);
            g_bytes_unref(bytes);
          }
          // Read after failures too, so a reply can hold both an error and a status if the head
          // had already arrived.
          reply->status = soup_message_get_status(msg);
          SoupMessageHeadersIter it;
          // A header sent more than once keeps only its last value in the map. Lookups are
          // case-sensitive, unlike HTTP itself, so tests must use the spelling the server sends.
          soup_message_headers_iter_init(&it, soup_message_get_response_headers(msg));
          const char *k, *v;
          while (soup_message_headers_iter_next(&it, &k, &v)) reply->headers[k] = v;
          // Set after the other fields, because waiting tests take it as the sign that the reply
          // is complete.
          reply->done = true;
          g_object_unref(msg);
        },
        ctx);
    return reply;
  }

  // Blocks the test while the loop runs, for up to 10 seconds. A timeout is recorded as a
  // non-fatal failure and the unfinished reply is returned, so the caller's own checks usually
  // fail as well.
  Reply fetch(const std::string& method, const std::string& url,
              std::vector<std::pair<std::string, std::string>> headers = {}, const std::string& body = {}) {
    auto reply = start(method, url, std::move(headers), body);
    EXPECT_TRUE(td::test::runUntil([&] { return reply->done; }, 10s)) << method << " " << url;
    return *reply;
  }

private:
  SoupSession* session_;
};

class FakeServiceTest : public ::testing::Test {
protected:
  std::string url(const std::string& target) const { return fake.baseUrl() + target; }
  // Declared before the client so that it is destroyed after it: the client aborts its requests
  // while the fake still exists.
  FakeService fake;
  Client client;
};

TEST_F(FakeServiceTest, RoutesAnswerAndTheLogKeepsWhatWasSent) {
  fake.on("GET", "/app/config", td::fake::json(200, {{"min_build", 0}}));
  // Echoes the path and query parameters back, so the check below shows that x arrives decoded
  // while the log keeps the raw query.
  fake.on("GET", "/pages/:page", [](const Request& r) {
    return td::fake::json(200, {{"page", r.param("page")}, {"q", r.queryParam("x").value_or("-")}});
  });
  // The star captures the rest of the path under the name "*".
  fake.on("GET", "/fonts/*", [](const Request& r) { return td::fake::text(200, r.param("*")); });
  fake.on("POST", "/me/coverage", [](const Request& r) {
    return td::fake::json(200, {{"got", r.json()["words"]}, {"auth", r.header("authorization")}});
  });

  Reply config = client.fetch("GET", url("/app/config"));
  EXPECT_EQ(config.status, 200);
  EXPECT_EQ(Json::parse(config.body), Json({{"min_build", 0}}));
  EXPECT_EQ(config.headers["Content-Type"], "application/json");

  Reply page = client.fetch("GET", url("/pages/17?x=a%20b&y=2"));
  EXPECT_EQ(Json::parse(page.body), Json({{"page", "17"}, {"q", "a b"}}));
  EXPECT_EQ(client.fetch("GET", url("/fonts/QCF2017.ttf")).body, "QCF2017.ttf");

  Reply post = client.fetch("POST", url("/me/coverage"), {{"Authorization", "Bearer t"}}, R"({"words":[1,2]})");
  EXPECT_EQ(Json::parse(post.body), Json({{"got", {1, 2}}, {"auth", "Bearer t"}}));

  // Unknown paths, wrong methods and failing handlers answer like a service would.
  fake.on("GET", "/boom", [](const Request&) -> td::fake::Response { throw std::runtime_error("kaput"); });
  EXPECT_EQ(client.fetch("GET", url("/nope")).status, 404);
  // The path is registered but not for DELETE, which must be told apart from the unknown path
  // above.
  EXPECT_EQ(client.fetch("DELETE", url("/app/config")).status, 405);
  Reply boom = client.fetch("GET", url("/boom"));
  EXPECT_EQ(boom.status, 500);
  EXPECT_EQ(Json::parse(boom.body)["detail"], "kaput");

  // Seven requests were sent: config, page, font, coverage, the unknown path, the DELETE and boom.
  // The refused and failing ones are logged too.
  ASSERT_EQ(fake.requests().size(), 7u);
  Request logged = fake.last("GET", "/pages/:page").value();
  EXPECT_EQ(logged.rawQuery, "x=a%20b&y=2");
  EXPECT_EQ(logged.target(), "/pages/17?x=a%20b&y=2");
  EXPECT_EQ(logged.query.at("y"), "2");
  // The log records the pattern that matched, not the concrete path; the path itself is in
  // target().
  EXPECT_EQ(logged.route, "GET /pages/:page");
  auto posts = fake.find("POST", "/me/coverage");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"words":[1,2]})");
  // Header lookup in the log ignores case: the header was sent as Authorization and is read here
  // in capitals.
  EXPECT_EQ(posts[0].header("AUTHORIZATION"), "Bearer t");
  EXPECT_EQ(fake.count("*", "/*"), 7u);
  EXPECT_EQ(fake.requests()[4].route, "");  // the 404
}

TEST_F(FakeServiceTest, MultipartBodiesComeApart) {
  fake.on("POST", "/dm/image", td::fake::json(200, {{"url", "/img/1.jpg"}}));
  SoupMultipart* mp = soup_multipart_new(SOUP_FORM_MIME_TYPE_MULTIPART);
  // Contains a zero byte, so the length 4 is given explicitly here and in the comparison below.
  // Treating it as a C string would cut it short and hide a parser that stops at zero.
  const char jpeg[] = "\xff\xd8\x00\x01";
  GBytes* file = g_bytes_new(jpeg, 4);
  soup_multipart_append_form_file(mp, "file", "a.jpg", "image/jpeg", file);
  soup_multipart_append_form_string(mp, "to", "15");
  g_bytes_unref(file);
  // The message takes its body from the multipart, so the multipart may be freed only after this
  // call.
  SoupMessage* msg = soup_message_new_from_multipart(url("/dm/image").c_str(), mp);
  soup_multipart_free(mp);
  bool done = false;
  soup_session_send_and_read_async(
      client.session(), msg, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* s, GAsyncResult* r, gpointer p) {
        g_bytes_unref(soup_session_send_and_read_finish(SOUP_SESSION(s), r, nullptr));
        *static_cast<bool*>(p) = true;
      },
      &done);
  ASSERT_TRUE(td::test::runUntil([&] { return done; }, 5s));
  g_object_unref(msg);

  // Parts come back in the order they were appended: the file first, then the plain field.
  auto parts = fake.last("POST", "/dm/image")->multipart();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "file");
  EXPECT_EQ(parts[0].filename, "a.jpg");
  EXPECT_EQ(parts[0].contentType, "image/jpeg");
  EXPECT_EQ(parts[0].body, std::string(jpeg, 4));
  EXPECT_EQ(parts[1].name, "to");
  EXPECT_EQ(parts[1].body, "15");
  EXPECT_TRUE(Request{}.multipart().empty());  // not multipart: no parts
}

// Both patterns match /groups/5, and the later registration answers. With one more path segment
// :id no longer matches, so /groups/5/consent falls through to the wildcard.
TEST_F(FakeServiceTest, LaterRegistrationWinsAndReplacesTheSameKey) {
  fake.on("GET", "/groups/*", td::fake::text(200, "any"));
  std::string key = fake.on("GET", "/groups/:id", td::fake::text(200, "one"));
  EXPECT_EQ(client.fetch("GET", url("/groups/5")).body, "one");
  EXPECT_EQ(client.fetch("GET", url("/groups/5/consent")).body, "any");
  // The script belongs to the key, not to the handler. The 503 therefore still comes after the
  // handler is replaced, and only the request after it reaches "two".
  fake.script(key, {Fault::status(503)});
  fake.on("GET", "/groups/:id", td::fake::text(200, "two"));  // replaced, the script stays
  EXPECT_EQ(client.fetch("GET", url("/groups/5")).status, 503);
  EXPECT_EQ(client.fetch("GET", url("/groups/5")).body, "two");
  // Removing the key uncovers the older wildcard route again.
  fake.remove(key);
  EXPECT_EQ(client.fetch("GET", url("/groups/5")).body, "any");
  // A script for a key that was never registered is rejected, so a mistyped route fails at once
  // instead of silently never firing.
  EXPECT_THROW(fake.script("GET /nowhere", {Fault::none}), std::invalid_argument);
}

TEST_F(FakeServiceTest, ScriptedFaultsAreConsumedOnePerAttempt) {
  std::string key = fake.on("POST", "/me/coverage", td::fake::json(200, {{"ok", true}}));
  // Fault::none takes up a slot: it lets one attempt through normally, which makes it possible to
  // place a fault after a success.
  fake.script(key, {Fault::closeConnection, Fault::status(503), Fault::none, Fault::status(400, {{"detail", "x"}})});
  EXPECT_EQ(fake.pendingFaults(key), 4u);

  Reply closed = client.fetch("POST", url("/me/coverage"), {}, "{}");
  EXPECT_NE(closed.error, "");  // a client error, no answer at all
  EXPECT_EQ(closed.status, 0);
  EXPECT_EQ(client.fetch("POST", url("/me/coverage"), {}, "{}").status, 503);
  EXPECT_EQ(client.fetch("POST", url("/me/coverage"), {}, "{}").status, 200);
  Reply bad = client.fetch("POST", url("/me/coverage"), {}, "{}");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(Json::parse(bad.body)["detail"], "x");
  EXPECT_EQ(client.fetch("POST", url("/me/coverage"), {}, "{}").status, 200);  // script used up

  // The attempt that got no answer is still logged, which gives five entries for five attempts.
  EXPECT_EQ(fake.count("POST", "/me/coverage"), 5u);
  std::vector<std::string> faults;
  for (const auto& r : fake.requests()) faults.push_back(r.fault);
  // Both the Fault::none attempt and the one after the script ran out are logged with an empty
  // fault name.
  EXPECT_EQ(faults, (std::vector<std::string>{"closeConnection", "status(503)", "", "status(400)", ""}));
}

TEST_F(FakeServiceTest, StalledHeadGivesNoAnswerUntilCancelledAndDelayedHeadArrivesLate) {
  std::string key = fake.on("GET", "/app/config", td::fake::json(200, {{"min_build", 1}}));
  // The first request takes the endless stall and the second takes the 150 ms delay, so the order
  // of the two starts below matters.
  fake.script(key, {Fault::stallHead, Fault::delayHead(150ms)});

  GCancellable* cancel = g_cancellable_new();
  auto stalled = client.start("GET", url("/app/config"), {}, {}, cancel);
  // Waiting the full 400 ms without a reply is the expected result here. Only the cancel can then
  // end this request, since the fake will not answer it.
  EXPECT_FALSE(td::test::runUntil([&] { return stalled->done; }, 400ms));
  g_cancellable_cancel(cancel);
  ASSERT_TRUE(td::test::runUntil([&] { return stalled->done; }, 5s));
  EXPECT_NE(stalled->error, "");
  g_object_unref(cancel);

  auto late = client.start("GET", url("/app/config"));
  // The 50 ms window is well inside the 150 ms delay, so an answer seen here would mean that the
  // delay was not applied.
  EXPECT_FALSE(td::test::runUntil([&] { return late->done; }, 50ms));
  ASSERT_TRUE(td::test::runUntil([&] { return late->done; }, 5s));
  EXPECT_EQ(late->status, 200);
  EXPECT_EQ(Json::parse(late->body)["min_build"], 1);
}

// Reads a streamed body chunk by chunk, so a stall shows between the head and the rest.
struct StreamRead {
  // Set once the send has finished, whether it succeeded or not; the destructor relies on this to
  // know that the send callback has run.
  bool head = false;
  int status = 0;
  std::string body;
  bool ended = false;
  std::string error;
  GInputStream* in = nullptr;
  // One cancellable serves both the send and the later reads, so a single cancel stops whichever
  // is pending.
  GCancellable* cancel = g_cancellable_new();
  // True exactly while a read is in flight. At most one read is pending at a time.
  bool reading = false;
  // Part of the object because the asynchronous read writes into it after readMore has returned.
  char buf[4096];
  ~StreamRead() {
    // A read still pending would call back into a dead object.
    g_cancellable_cancel(cancel);
    // Both conditions are needed: before the head the send is pending, afterwards a read may be.
    // An object that was never given to startStream would wait the full 5 seconds here.
    td::test::runUntil([&] { return !reading && head; }, 5s);
    g_clear_object(&in);
    g_object_unref(cancel);
  }
};

// Issues one read, and its callback issues the next, until the body ends or a read fails. The
// object must stay alive and in place while a read is pending.
void readMore(StreamRead* r) {
  r->reading = true;
  g_input_stream_read_async(
      r->in, r->buf, sizeof r->buf, G_PRIORITY_DEFAULT, r->cancel,
      [](GObject* in, GAsyncResult* res, gpointer p) {
        auto* r = static_cast<StreamRead*>(p);
        // Cleared first, then set again by the nested readMore if more data may follow, so code
        // outside the callback never sees a gap between two reads.
        r->reading = false;
        GError* e = nullptr;
        gssize n = g_input_stream_read_finish(G_INPUT_STREAM(in), res, &e);
        // A negative count is a failure, cancellation included, and zero is the regular end. Both
        // set ended, so a waiting test tells them apart by error.
        if (n < 0) {
          r->error = e && e->message ? e->message : "read failed";
          g_clear_error(&e);
          r->ended = true;
        } else if (n == 0) {
          r->ended = true;
        } else {
          r->body.append(r->buf, static_cast<std::size_t>(n));
          readMore(r);
        }
      },
      r);
}

// Uses send_async, which completes when the head arrives and leaves the body in a stream.
// Client::start completes only after the whole body, so it could not show a stall halfway.
void startStream(SoupSession* s, const std::string& url, StreamRead* r) {
  SoupMessage* msg = soup_message_new("GET", url.c_str());
  soup_session_send_async(
      s, msg, G_PRIORITY_DEFAULT, r->cancel,
      [](GObject* s, GAsyncResult* res, gpointer p) {
        auto* r = static_cast<StreamRead*>(p);
        GError* e = nullptr;
        r->in = soup_session_send_finish(SOUP_SESSION(s), res, &e);
        // Set before the failure check so that a failed send also releases the destructor's wait.
        r->head = true;
        if (!r->in) {
          r->error = e->message;
          g_error_free(e);
          r->ended = true;
          return;
        }
        // The message is fetched from the async result because the callback receives only the
        // StreamRead.
        r->status = soup_message_get_status(soup_session_get_async_result_message(SOUP_SESSION(s), res));
        readMore(r);
      },
      r);
  // Drops the local reference only; the session keeps its own while the request runs.
  g_object_unref(msg);
}

TEST_F(FakeServiceTest, StalledBodySendsHeadAndPartThenWaits) {
  std::string body(1000, 'm');
  std::string key = fake.serveBlob("/model/zipformer-v3/model.int8.onnx", body);
  // The first request stops after 100 bytes for good; the second pauses there for 150 ms and then
  // sends the remaining 900.
  fake.script(key, {Fault::stallBody(100), Fault::stallBody(100, 150ms)});

  StreamRead forever;
  startStream(client.session(), url("/model/zipformer-v3/model.int8.onnx"), &forever);
  ASSERT_TRUE(td::test::runUntil([&] { return forever.body.size() == 100; }, 5s));
  EXPECT_EQ(forever.status, 200);
  // Checks for silence: within 400 ms neither another byte nor the end may come.
  EXPECT_FALSE(td::test::runUntil([&] { return forever.ended || forever.body.size() > 100; }, 400ms));

  // Started while the first stream is still stalled, which also shows that one stuck request does
  // not hold up the next.
  StreamRead resumed;
  startStream(client.session(), url("/model/zipformer-v3/model.int8.onnx"), &resumed);
  ASSERT_TRUE(td::test::runUntil([&] { return resumed.ended; }, 5s));
  EXPECT_EQ(resumed.error, "");
  EXPECT_EQ(resumed.body, body);
}

TEST_F(FakeServiceTest, DrippedBodyArrivesAByteAtATime) {
  std::string key = fake.serveBlob("/media/slow.png", "abcd");
  fake.script(key, {Fault::dripBody(40ms)});
  StreamRead r;
  startStream(client.session(), url("/media/slow.png"), &r);
  // Seeing a body of exactly one byte, with the stream not yet ended, proves that the bytes are
  // sent separately. The 40 ms gap leaves the loop time to notice each one.
  ASSERT_TRUE(td::test::runUntil([&] { return r.body.size() == 1; }, 5s));
  EXPECT_EQ(r.status, 200);
  EXPECT_FALSE(r.ended);
  ASSERT_TRUE(td::test::runUntil([&] { return r.ended; }, 5s));
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.body, "abcd");
}

TEST_F(FakeServiceTest, ShortAndCorruptBodies) {
  std::string body = "0123456789abcdef";
  std::string key = fake.serveBlob("/blob", body);
  // Three faults for the three fetches below, in this order.
  fake.script(key, {Fault::shortBody(6), Fault::corruptBody, Fault::noContentLength});

  // libsoup itself reports no error for a body that ends early: the stated length tells.
  Reply shortReply = client.fetch("GET", url("/blob"));
  EXPECT_EQ(shortReply.status, 200);
  // The head still promises 16 bytes although 6 are sent; comparing the two is how a client can
  // notice the loss.
  EXPECT_EQ(shortReply.headers["Content-Length"], "16");
  EXPECT_EQ(shortReply.body, "012345");

  Reply corrupt = client.fetch("GET", url("/blob"));
  EXPECT_EQ(corrupt.status, 200);
  // The length stays right and only the content differs, so a size check would not catch this one;
  // it takes a comparison or a checksum.
  EXPECT_EQ(corrupt.body.size(), body.size());
  EXPECT_NE(corrupt.body, body);

  Reply chunked = client.fetch("GET", url("/blob"));
  EXPECT_EQ(chunked.body, body);
  // The body is complete, but its size is not announced in the head.
  EXPECT_EQ(chunked.headers.count("Content-Length"), 0u);
}

TEST_F(FakeServiceTest, BlobRanges) {
  std::string data = "0123456789";
  // Four variants of the same ten bytes: normal, without a stated length, without range support,
  // and with a script that ignores the range once.
  fake.serveBlob("/f", data);
  fake.serveBlob("/nolen", data, {.contentLength = false});
  fake.serveBlob("/noranges", data, {.ranges = false});
  std::string ignoring = fake.serveBlob("/ignoring", data);
  fake.script(ignoring, {Fault::ignoreRange});

  struct Case {
    std::string path, range;
    int status;
    // An empty contentRange or contentLength means that the header must be absent, because looking
    // up a missing key in the reply's map yields an empty string.
    std::string body, contentRange, contentLength;
  };
  // Offsets are inclusive and start at 0: of ten bytes, "bytes=4-" covers 4 to 9, which is 6
  // bytes. Offset 9 is the last byte, and 10 is the first that cannot be satisfied, giving 416
  // with only the total size.
  const Case cases[] = {
      {"/f", "", 200, data, "", "10"},
      {"/f", "bytes=4-", 206, "456789", "bytes 4-9/10", "6"},
      {"/f", "bytes=2-4", 206, "234", "bytes 2-4/10", "3"},
      {"/f", "bytes=9-", 206, "9", "bytes 9-9/10", "1"},
      {"/f", "bytes=10-", 416, "", "bytes */10", ""},
      {"/nolen", "bytes=4-", 206, "456789", "bytes 4-9/10", ""},
      {"/noranges", "bytes=4-", 200, data, "", "10"},
      {"/ignoring", "bytes=4-", 200, data, "", "10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.range);
    std::vector<std::pair<std::string, std::string>> h;
    // Without a range no header is sent at all, which differs from sending an empty one.
    if (!c.range.empty()) h.emplace_back("Range", c.range);
    Reply r = client.fetch("GET", url(c.path), h);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.headers["Content-Range"], c.contentRange);
    // The length header of a 416 answer is left open, so the empty string in its table row is not
    // an expectation.
    if (c.status != 416) {
      EXPECT_EQ(r.headers["Content-Length"], c.contentLength);
    }
  }
  EXPECT_EQ(fake.last("GET", "/ignoring")->header("Range"), "bytes=4-");  // the log keeps what was sent
}

TEST_F(FakeServiceTest, AsyncHandlersAnswerWhenTheTestSays) {
  // Keeps the responders so that the test can answer after the handlers have returned, in whatever
  // order it likes.
  std::vector<td::fake::Responder> pending;
  fake.onAsync("GET", "/slow/:n", [&](const Request& r, td::fake::Responder respond) { pending.push_back(respond); });
  auto first = client.start("GET", url("/slow/1"));
  auto second = client.start("GET", url("/slow/2"));
  // Both requests have to be waiting before either is answered; otherwise the reversed order below
  // would prove nothing. Index 0 is the request that arrived first.
  ASSERT_TRUE(td::test::runUntil([&] { return pending.size() == 2; }, 5s));
  pending[1](td::fake::text(200, "two"));
  ASSERT_TRUE(td::test::runUntil([&] { return second->done; }, 5s));
  // Answering the second request must not complete the first.
  EXPECT_FALSE(first->done);
  pending[0].closeConnection();
  ASSERT_TRUE(td::test::runUntil([&] { return first->done; }, 5s));
  EXPECT_EQ(second->body, "two");
  EXPECT_NE(first->error, "");
  pending[0](td::fake::text(200, "late"));  // a second answer does nothing
}

// WebSocket ---------------------------------------------------------------------------------------

struct WsClient {
  // Owned reference, null until the handshake succeeds and still null if it fails.
  SoupWebsocketConnection* conn = nullptr;
  std::string connectError;
  bool connectDone = false;
  // Received messages in order of arrival; the flag is true for binary and false for text.
  std::vector<std::pair<bool, std::string>> frames;
  bool closed = false;
  // Stays -1 until the closed signal, so it differs from 0, which is reported when no close frame
  // was received.
  int closeCode = -1;

  // The callback writes into this object and the connect cannot be cancelled, so the object must
  // stay in place until connectDone is true.
  void connect(SoupSession* s, const std::string& url) {
    SoupMessage* msg = soup_message_new("GET", url.c_str());
    soup_message_headers_append(soup_message_get_request_headers(msg), "X-Test", "yes");
    soup_session_websocket_connect_async(
        s, msg, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* s, GAsyncResult* res, gpointer p) {
          auto* self = static_cast<WsClient*>(p);
          GError* e = nullptr;
          self->conn = soup_session_websocket_connect_finish(SOUP_SESSION(s), res, &e);
          self->connectDone = true;
          if (!self->conn) {
            self->connectError = e->message;
            g_error_free(e);
            return;
          }
          // Raises the limit for incoming messages to 16 MiB. With libsoup's default of 128 KiB
          // the large echo would close the connection instead of arriving.
          soup_websocket_connection_set_max_incoming_payload_size(self->conn, 16u << 20);
          // Connected within the handshake callback, before the loop can deliver anything, so a
          // message the server sends on opening is not missed.
          g_signal_connect(self->conn, "message",
                           G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* b, gpointer p) {
                             gsize n = 0;
                             auto* d = static_cast<const char*>(g_bytes_get_data(b, &n));
                             static_cast<WsClient*>(p)->frames.emplace_back(type == SOUP_WEBSOCKET_DATA_BINARY,
                                                                            std::string(d ? d : "", n));
                           }),
                           self);
          g_signal_connect(self->conn, "closed", G_CALLBACK(+[](SoupWebsocketConnection* c, gpointer p) {
                             auto* self = static_cast<WsClient*>(p);
                             self->closed = true;
                             self->closeCode = soup_websocket_connection_get_close_code(c);
                           }),
                           self);
        },
        this);
    g_object_unref(msg);
  }
  // The handlers are disconnected before the reference is dropped, because the session may keep
  // the connection alive and emit closed to an object that no longer exists.
  ~WsClient() {
    if (conn) {
      g_signal_handlers_disconnect_by_data(conn, this);
      g_object_unref(conn);
    }
  }
};

TEST_F(FakeServiceTest, WebSocketEchoesLogsFramesAndCloses) {
  int opened = 0, closedCalls = 0;
  td::fake::WsHandler echo = td::fake::wsEcho();
  // Adds a greeting to the echo handler. It also shows that the handler can read the headers of
  // the upgrade request, here X-Test under a lower-case name.
  echo.onOpen = [&](td::fake::WsConnection& c) {
    ++opened;
    c.sendJson({{"hello", c.request().header("x-test")}});
  };
  echo.onClosed = [&](td::fake::WsConnection&) { ++closedCalls; };
  fake.onWebSocket("/align", echo);

  WsClient ws;
  ws.connect(client.session(), fake.wsUrl() + "/align?v=3");
  ASSERT_TRUE(td::test::runUntil([&] { return ws.connectDone; }, 5s));
  ASSERT_EQ(ws.connectError, "");
  // 200 * 1024 is 204800 bytes, so the echo only works if both ends accept large messages.
  std::string audio(200 * 1024, '\x01');  // above libsoup's default frame limit
  soup_websocket_connection_send_text(ws.conn, R"({"stop":{"voiced_ms":5}})");
  soup_websocket_connection_send_binary(ws.conn, audio.data(), audio.size());
  // Three frames reach the client: the greeting and two echoes.
  ASSERT_TRUE(td::test::runUntil([&] { return ws.frames.size() == 3; }, 5s));
  EXPECT_EQ(ws.frames[0], std::make_pair(false, std::string(R"({"hello":"yes"})")));
  EXPECT_EQ(ws.frames[1], std::make_pair(false, std::string(R"({"stop":{"voiced_ms":5}})")));
  EXPECT_EQ(ws.frames[2], std::make_pair(true, audio));

  auto server = fake.lastWs("/align");
  ASSERT_TRUE(server);
  EXPECT_EQ(server->request().query.at("v"), "3");
  // Only what the client sent is logged on the server side, so the greeting is not counted and
  // there are two frames, not three.
  ASSERT_EQ(server->frames().size(), 2u);
  EXPECT_EQ(server->frames()[0].json()["stop"]["voiced_ms"], 5);
  EXPECT_TRUE(server->frames()[1].binary);
  EXPECT_EQ(fake.openWsCount("/align"), 1u);
  EXPECT_EQ(fake.count("GET", "/align"), 1u);  // the upgrade is in the request log

  server->close(4001, "bye");
  // Waits for both ends, since the client's signal and the server's onClosed need not come in the
  // same turn of the loop.
  ASSERT_TRUE(td::test::runUntil([&] { return ws.closed && closedCalls == 1; }, 5s));
  EXPECT_EQ(ws.closeCode, 4001);
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(server->isOpen());
  server->sendText("after close");  // does nothing
  // Gives the loop time to deliver a second onClosed, if there were one, before the count is
  // checked again.
  td::test::runFor(20ms);
  EXPECT_EQ(closedCalls, 1);
}

TEST_F(FakeServiceTest, WebSocketClientCloseAbortAndRefusedUpgrades) {
  std::string key = fake.onWebSocket("/dm/stream", {});  // silent
  // The first two upgrades use up these faults, so the later two connect normally.
  fake.script(key, {Fault::closeConnection, Fault::status(503)});

  WsClient refused, unavailable;
  refused.connect(client.session(), fake.wsUrl() + "/dm/stream");
  ASSERT_TRUE(td::test::runUntil([&] { return refused.connectDone; }, 5s));
  // A dropped connection and a 503 both reach the client as a failed handshake, without a
  // connection object.
  EXPECT_NE(refused.connectError, "");
  unavailable.connect(client.session(), fake.wsUrl() + "/dm/stream");
  ASSERT_TRUE(td::test::runUntil([&] { return unavailable.connectDone; }, 5s));
  EXPECT_NE(unavailable.connectError, "");

  WsClient byClient, aborted;
  byClient.connect(client.session(), fake.wsUrl() + "/dm/stream?who=client");
  // The who parameter tells the two connections apart on the server side, where they share one
  // path.
  aborted.connect(client.session(), fake.wsUrl() + "/dm/stream?who=server");
  // Also waits for the server's count, because the client may finish its handshake before the fake
  // has registered the socket, or the other way round.
  ASSERT_TRUE(td::test::runUntil([&] { return byClient.conn && aborted.conn && fake.openWsCount() == 2; }, 5s));
  // Two refused and two accepted upgrades: refused ones are in the request log as well.
  EXPECT_EQ(fake.count("GET", "/dm/stream"), 4u);

  // Searches the fake's connections by their query and returns null if none fits. Closed
  // connections must still be listed, since the client's close code is read after it has gone.
  auto serverSide = [&](const std::string& who) {
    for (auto& c : fake.wsConnections("/dm/stream"))
      if (c->request().query.at("who") == who) return c;
    return std::shared_ptr<td::fake::WsConnection>();
  };
  // One socket is closed by the client with a proper close frame and the other is dropped by the
  // server without one, so the two kinds of ending are checked side by side.
  soup_websocket_connection_close(byClient.conn, 1000, nullptr);
  serverSide("server")->abort();
  ASSERT_TRUE(td::test::runUntil([&] { return byClient.closed && aborted.closed && fake.openWsCount() == 0; }, 5s));
  EXPECT_EQ(serverSide("client")->closeCode(), 1000);
  EXPECT_EQ(aborted.closeCode, 0);  // no close frame came
  EXPECT_TRUE(byClient.frames.empty());
}

// The client objects live outside the inner block and the fake inside it, so the fake goes away
// while a request and a socket are still open.
TEST(FakeServiceLifetime, DestroyingTheFakeEndsStalledRequestsAndSockets) {
  Client client;
  WsClient ws;
  std::shared_ptr<Reply> stalled;
  std::shared_ptr<td::fake::WsConnection> server;
  {
    FakeService fake;
    std::string key = fake.on("GET", "/x", td::fake::text(200, "x"));
    fake.script(key, {Fault::stallHead});
    fake.onWebSocket("/align", {});
    stalled = client.start("GET", fake.baseUrl() + "/x");
    ws.connect(client.session(), fake.wsUrl() + "/align");
    // Both must have reached the fake before it is destroyed; otherwise the test would only show
    // failed connection attempts.
    ASSERT_TRUE(td::test::runUntil([&] { return ws.conn && fake.count("GET", "/x") == 1; }, 5s));
    td::test::runFor(20ms);
    // This shared pointer keeps the server's connection object alive past the end of the block,
    // for the checks at the end.
    server = fake.lastWs();
  }
  // The stalled request would never be answered, so it can finish only because destroying the fake
  // closes its connection.
  ASSERT_TRUE(td::test::runUntil([&] { return stalled->done && ws.closed; }, 5s));
  EXPECT_NE(stalled->error, "");
  EXPECT_FALSE(server->isOpen());
  server->sendText("gone");  // safe on a connection that outlived its fake
}

}  // namespace
