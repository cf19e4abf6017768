#pragma once
// The loopback fake of the service: an in-process HTTP and WebSocket server on 127.0.0.1 that runs on
// the GLib default main context (tests iterate the loop, e.g. with td::test::runUntil).
//
//   td::fake::FakeService fake;                       // listens on 127.0.0.1, a free port
//   fake.on("GET", "/app/config", td::fake::json(200, {{"min_build", 0}}));
//   fake.on("GET", "/pages/:page", [](const td::fake::Request& r) {
//     return td::fake::json(200, {{"page", std::stoi(r.param("page"))}});
//   });
//   fake.script("GET /app/config", {td::fake::Fault::closeConnection, td::fake::Fault::status(503)});
//   ... client talks to fake.baseUrl() ...
//   EXPECT_EQ(fake.count("GET", "/app/config"), 3u);  // attempts as the server saw them
//
// Patterns: an exact path ("/me/stats"), ":name" for one path segment ("/groups/:id/consent"), and a
// final "*" for any rest, empty included ("/fonts/*"; the rest is param("*")). The query is not part
// of the match. A later registration wins over an earlier one that matches the same request, so a
// test can override a helper's canned answer; registering the same method and pattern again replaces
// the route (its scripted faults stay). Method "*" matches any method. Unmatched requests get 404
// {"detail": "Not Found"}; a handler that throws gets 500 {"detail": what()}.
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace td::fake {

using Json = nlohmann::ordered_json;
using Headers = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body.
struct MultipartPart {
  Headers headers;
  std::string name;         // from Content-Disposition
  std::string filename;     // "" when the part names none
  std::string contentType;  // "" when the part has none
  std::string body;
};

// A request as the server received it. The same value goes to the handler and into the log.
struct Request {
  std::string method;
  std::string path;                           // as sent, percent-encoding kept, without the query
  std::string rawQuery;                       // as sent, without '?'; "" when none
  std::map<std::string, std::string> query;   // decoded, one value per key (rawQuery has them all)
  std::map<std::string, std::string> params;  // the pattern's ":name" segments and "*"
  Headers headers;                            // in arrival order
  std::string body;                           // raw bytes
  std::string route;                          // key of the matched route ("GET /pages/:page"), "" when none matched
  std::string fault;                          // name of the scripted fault applied to this request, "" when none
  std::int64_t receivedUs = 0;                // g_get_monotonic_time() when the request was complete

  // Case-insensitive header lookup: "" (or nullopt) when absent.
  std::string header(std::string_view name) const;
  std::optional<std::string> findHeader(std::string_view name) const;
  std::string param(const std::string& name) const;  // "" when absent
  std::optional<std::string> queryParam(const std::string& name) const;
  std::string target() const;                    // path + "?" + rawQuery (without "?" when there is no query)
  Json json() const;                             // the body parsed as JSON; throws on a body that is not JSON
  std::vector<MultipartPart> multipart() const;  // empty when the body is not multipart
};

// What a handler answers. Content-Length is set from the body unless `chunked` is set.
struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  bool chunked = false;  // Transfer-Encoding: chunked, so the answer states no length

  Response& header(std::string name, std::string value);  // adds one header
};

Response json(int status, const Json& body);  // Content-Type: application/json
Response text(int status, std::string body, std::string contentType = "text/plain; charset=utf-8");
Response bytes(int status, std::string body, std::string contentType = "application/octet-stream");
Response empty(int status);                        // no body
Response detail(int status, std::string message);  // {"detail": message}

using Handler = std::function<Response(const Request&)>;

// Answers a request later, at most once; answering after the fake is gone, or twice, does nothing.
// Dropping the last copy unanswered leaves the request stalled until the fake is destroyed.
class Responder {
public:
  void operator()(Response response) const;
  void closeConnection() const;  // ends the connection without an answer
  bool answered() const;

  struct State;
  explicit Responder(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
  std::shared_ptr<State> state_;
};
using AsyncHandler = std::function<void(const Request&, Responder)>;

// What happens to one request of a route instead of (or to) its normal answer.
struct Fault {
  enum class Kind {
    none,             // answer normally (a gap in a sequence)
    closeConnection,  // abrupt close without an answer
    resetConnection,  // the request read whole, then the connection reset (RST) without an answer
    respond,          // answer `response` instead of the handler
    stallHead,        // answer nothing; or, with `delay`, the normal answer after it
    stallBody,        // head and the first `bytes` bytes of the body (chunked unless
                      // `statedLength`), then nothing; with `delay`, the rest after it
    shortBody,        // Content-Length of the whole body, only the first `bytes` bytes, then close
    corruptBody,      // the normal answer with the same length but different bytes
    ignoreRange,      // the handler sees the request without its Range header
    noContentLength,  // the normal answer in chunked encoding
    endlessBody,      // the normal head, then blanks for ever (chunked, or under `statedLength`);
                      // stops when the client goes away, or after `bytes` so that a client without
                      // a limit fails instead of reading on
    dripBody,         // the normal head (with the body's Content-Length), then the body one byte
                      // every `delay`; stops when the client goes away
  };
  Kind kind = Kind::none;
  Response response;                               // respond
  std::optional<std::chrono::milliseconds> delay;  // stallHead, stallBody, dripBody
  std::size_t bytes = 0;                           // stallBody, shortBody, endlessBody

  static const Fault none;
  static const Fault closeConnection;
  static const Fault resetConnection;
  static const Fault stallHead;  // for ever (until the fake is destroyed)
  static const Fault corruptBody;
  static const Fault ignoreRange;
  static const Fault noContentLength;
  static Fault status(int code);                    // empty body, e.g. status(503)
  static Fault status(int code, const Json& body);  // JSON body
  static Fault respond(Response response);
  static Fault delayHead(std::chrono::milliseconds delay);
  static Fault stallBody(std::size_t bytesFirst, std::optional<std::chrono::milliseconds> resumeAfter = std::nullopt);
  static Fault shortBody(std::size_t bytesSent);
  // A body that never ends; with `statedLength`, a Content-Length of that many bytes announces it.
  static Fault endlessBody(std::optional<std::uint64_t> statedLength = std::nullopt);
  // The body one byte at a time, `every` apart (a slow sender that never trips an idle limit).
  static Fault dripBody(std::chrono::milliseconds every);

  std::string name() const;  // "closeConnection", "status(503)", "stallBody(10)", ...

  // endlessBody, stallBody: the Content-Length the head states; none: chunked.
  std::optional<std::uint64_t> statedLength;
};
inline const Fault Fault::none{};
inline const Fault Fault::closeConnection{Fault::Kind::closeConnection};
inline const Fault Fault::resetConnection{Fault::Kind::resetConnection};
inline const Fault Fault::stallHead{Fault::Kind::stallHead};
inline const Fault Fault::corruptBody{Fault::Kind::corruptBody};
inline const Fault Fault::ignoreRange{Fault::Kind::ignoreRange};
inline const Fault Fault::noContentLength{Fault::Kind::noContentLength};

// A byte file served with Range support: "Range: bytes=N-" (or "bytes=N-M") gives 206 with
// Content-Range, a start at or past the end gives 416 with "Content-Range: bytes */SIZE", no Range
// (or ranges off) gives 200 with the whole file.
struct BlobOptions {
  bool ranges = true;
  bool contentLength = true;  // false: chunked, no length stated
  std::string contentType = "application/octet-stream";
  bool conditional = false;  // answered through conditional() below
  std::string lastModified;  // a Last-Modified header, when not ""
  std::string cacheControl;  // a Cache-Control header, when not ""
};
Handler blob(std::string data, BlobOptions options = {});

// `answer` (a 200) with validators: an ETag (a digest of its body, quoted) unless it has one, and a
// 304 with no body in its place when the request's If-None-Match names that tag, or, without an
// If-None-Match, when its If-Modified-Since is the answer's Last-Modified. Other statuses go as they are.
Response conditional(const Request& r, Response answer);

// WebSocket side ---------------------------------------------------------------------------------

struct WsFrame {
  bool binary = false;
  std::string data;
  Json json() const;  // throws on a frame that is not JSON
};

// One accepted WebSocket connection; stays inspectable after it closed.
class WsConnection {
public:
  virtual ~WsConnection() = default;
  virtual const Request& request() const = 0;        // the upgrade request (path, query, headers)
  virtual int id() const = 0;                        // 1, 2, ... per fake, in order of acceptance
  virtual void sendText(std::string_view text) = 0;  // no-op once closed
  virtual void sendJson(const Json& value) = 0;
  virtual void sendBinary(std::string_view data) = 0;
  virtual void close(int code = 1000, std::string_view reason = {}) = 0;  // a clean close
  virtual void abort() = 0;                                               // ends the connection without a close frame
  virtual bool isOpen() const = 0;
  virtual std::vector<WsFrame> frames() const = 0;   // every frame received, in order
  virtual std::optional<int> closeCode() const = 0;  // the close code seen, once closed
  virtual std::string lastError() const = 0;         // "" when no error was reported
};

struct WsHandler {
  std::function<void(WsConnection&)> onOpen;
  std::function<void(WsConnection&, const WsFrame&)> onFrame;
  std::function<void(WsConnection&)> onClosed;  // once per connection
};

// A handler that sends every frame back as it came.
WsHandler wsEcho();

// The fake itself ---------------------------------------------------------------------------------

struct Options {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // 0: a free port
  bool quiet = true;       // false: prints "METHOD target -> status" per request to stderr
};

class FakeService {
public:
  FakeService();
  explicit FakeService(Options options);  // throws std::runtime_error when it cannot listen
  ~FakeService();                         // closes every connection, open WebSocket and pending answer
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  std::uint16_t port() const;
  std::string baseUrl() const;  // "http://127.0.0.1:PORT"
  std::string wsUrl() const;    // "ws://127.0.0.1:PORT"

  // Routes. Each returns the route's key "METHOD pattern", which script() takes.
  std::string on(std::string method, std::string pattern, Handler handler);
  std::string on(std::string method, std::string pattern, Response canned);
  std::string onAsync(std::string method, std::string pattern, AsyncHandler handler);
  std::string serveBlob(std::string pattern, std::string data, BlobOptions options = {});  // GET
  void remove(const std::string& routeKey);
  bool hasRoute(const std::string& routeKey) const;

  // WebSocket endpoint at an exact path; its key for script() is "WS path". Scripted faults act on
  // the upgrade request (closeConnection, status(...), stallHead).
  std::string onWebSocket(std::string path, WsHandler handler);
  std::vector<std::shared_ptr<WsConnection>> wsConnections(std::string_view path = {}) const;
  std::shared_ptr<WsConnection> lastWs(std::string_view path = {}) const;  // nullptr when none
  std::size_t openWsCount(std::string_view path = {}) const;

  // Faults, consumed one per request of the route, in order; appended to what is still queued.
  // Throws std::invalid_argument for an unknown route key.
  void script(const std::string& routeKey, std::vector<Fault> faults);
  void script(const std::string& routeKey, const Fault& fault, std::size_t times);
  std::size_t pendingFaults(const std::string& routeKey) const;
  void clearScripts();

  // The log: every request as received, WebSocket upgrades included, faulted ones included.
  const std::vector<Request>& requests() const;
  // Requests whose method (or "*") and path match a pattern of the route syntax.
  std::vector<Request> find(std::string_view method, std::string_view pattern) const;
  std::size_t count(std::string_view method, std::string_view pattern) const;
  std::optional<Request> last(std::string_view method, std::string_view pattern) const;
  void clearLog();

  struct Impl;

private:
  std::shared_ptr<Impl> impl_;
};

// Whether `path` matches `pattern` (route syntax); fills `params` when given.
bool matchPath(std::string_view pattern, std::string_view path, std::map<std::string, std::string>* params = nullptr);

}  // namespace td::fake
