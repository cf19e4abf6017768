#pragma once
// The HTTP transport of the service client.
//
// Every call reads at most its body limit (4 MiB unless it says otherwise): a longer answer fails with
// ResponseTooLarge instead of growing in memory.
//
// `net()` is the one process-wide client: a retrying client (3 attempts; 503 answers retried after
// 250 ms, then 500 ms; connection and socket errors too for a GET, but for POST, PUT and DELETE only
// when the request never left; aborts and time-outs never) over a `TimeoutClient` (30 s for the
// answer's head, 30 s for every gap between body chunks) over libsoup.
//
//   auto r = co_await net().get(serviceUrl("/me/stats"), auth.authHeader());
//   if (r.status != 200) throw Exception("GET /me/stats → " + std::to_string(r.status));
//   auto stats = MyStats(json::asObject(r.json()));
//
// Only 200 is success: every caller checks `status` itself; a 404 is an answer, not a failure.
// Failures raised: `ConnectionError` (no connection, refused, reset, closed), `TimeoutException`,
// `Aborted` (the request's GCancellable was cancelled). Their messages are the user's language
// (transport_error.cpp), never libsoup's English.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/json.h"
#include "core/scheduler.h"
#include "core/task.h"

namespace td {

// Header names compare without regard to case ("content-type" finds "Content-Type").
struct HeaderNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};
using Headers = std::map<std::string, std::string, HeaderNameLess>;

// The configured service base URL (scheme and host, no trailing slash): the environment variable
// TADARIMA_BASE_URL when set and not empty, else the build's default. Tests may override it.
std::string baseUrl();
void setBaseUrl(std::optional<std::string> url);  // nullopt: back to environment/default
// baseUrl() + path (path and query as the operation names them, e.g. "/me/stats").
std::string serviceUrl(std::string_view path);
// The base URL with its first "http" replaced by "ws" (so "https" becomes "wss"), + path.
std::string wsServiceUrl(std::string_view path);

// The most of an answer's body a call keeps in memory unless it says otherwise: room for any JSON
// answer of the service but the leaderboards (kLargeBodyLimit).
inline constexpr std::size_t kDefaultBodyLimit = std::size_t(4) << 20;
// The leaderboards: 100,000 rows are about 25 MB.
inline constexpr std::size_t kLargeBodyLimit = std::size_t(64) << 20;
// What a body of stated length keeps reserved past its end (StreamedResponse::readAll).
inline constexpr std::size_t kBodySlack = 64;

// One part of a multipart/form-data body. A part with a filename is a file part.
struct MultipartPart {
  std::string name;
  std::string data;  // the value, or the file's bytes
  std::optional<std::string> filename;
  std::string contentType;  // file parts; empty: application/octet-stream
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  // A text/byte body sent as is (its Content-Type comes from `headers`). Mutually exclusive with
  // `multipart`, which brings its own Content-Type with the boundary.
  std::optional<std::string> body;
  std::optional<std::vector<MultipartPart>> multipart;
  bool followRedirects = true;
  // Cancelling it aborts the request (`Aborted`, never retried). Not owned; may be null.
  GCancellable* cancellable = nullptr;
  // The answer's body is read whole up to this size; larger fails with ResponseTooLarge (at once
  // when its Content-Length says so).
  std::size_t maxBodyBytes = kDefaultBodyLimit;
  // Called each time a part of the request body has been written (a TimeoutClient counts its wait
  // for the answer from the last one). May be empty.
  std::function<void()> onBodyWritten;
  // When set, asked about the address of each new connection the request opens, after the name
  // lookup and before the socket connects, so the address checked is the one connected to; false
  // refuses it, and the request fails with AddressRefused without having sent anything. A
  // connection kept open by an earlier request to the same origin is reused unasked; a
  // connection through a proxy is not asked about (the proxy looks the name up).
  std::function<bool(GInetAddress*)> allowAddress;
};

// A connection that the request's allowAddress refused: nothing was sent. Never retried.
class AddressRefused : public Failure {
public:
  explicit AddressRefused(const std::string& address) : Failure("Address refused: " + address) {}
};

// A whole answer, body read.
struct HttpResponse {
  int status = 0;
  std::string reason;
  Headers headers;
  std::string body;  // raw bytes
  std::string url;   // the URL that answered (after redirects)

  // The header's value, or "" when absent.
  std::string header(std::string_view name) const;
  std::string contentType() const { return header("Content-Type"); }
  // The body decoded by the charset of its Content-Type ("application/json" without a charset is
  // UTF-8, anything else without one Latin-1), as UTF-8.
  std::string text() const;
  // text() parsed as JSON; malformed text raises json::ParseError.
  json::Json json() const;
};

// The body of a streamed answer.
class BodyStream {
public:
  virtual ~BodyStream() = default;
  // The next chunk; nullopt at the end. Failures: ConnectionError, TimeoutException, Aborted.
  virtual Task<std::optional<std::string>> next() = 0;
  // Stops reading and releases the connection (also done by the destructor).
  virtual void close() = 0;
};

// An answer whose head has arrived; the body is read from `body`.
struct StreamedResponse {
  int status = 0;
  std::string reason;
  Headers headers;
  std::optional<std::int64_t> contentLength;
  std::string url;
  std::shared_ptr<BodyStream> body;

  std::string header(std::string_view name) const;
  // Reads the rest of the body and gives the whole answer. A body larger than `maxBytes` fails with
  // ResponseTooLarge: before reading anything when the Content-Length states it, else as soon as it
  // grows past it; the body is closed either way.
  Task<HttpResponse> readAll(std::size_t maxBytes);
};

// An HTTP client: send gives the answer as soon as its head is in.
class Client {
public:
  virtual ~Client() = default;
  virtual Task<StreamedResponse> send(HttpRequest request) = 0;
  virtual void close() = 0;
  // send, then read the whole body (up to request.maxBodyBytes).
  Task<HttpResponse> fetch(HttpRequest request);
};

// The platform client: one libsoup session (6 connections per host, no libsoup time-outs of its
// own, a user agent); each SoupClient has a session, and so connections, of its own. Every send is
// exactly one request on the wire: libsoup never re-sends it. A failure before the request's head
// was written is a ConnectionError with requestSent() false.
class SoupClient : public Client {
public:
  SoupClient();
  ~SoupClient() override;
  Task<StreamedResponse> send(HttpRequest request) override;
  void close() override;

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Wraps a client: the head must arrive within `limit` (counted again from every part of the request
// body written, so an upload that moves is no stall), and within `limit` of each other every body
// chunk (counted from the moment the body is read); otherwise a TimeoutException.
class TimeoutClient : public Client {
public:
  static constexpr Millis kDefaultLimit{30000};
  explicit TimeoutClient(std::shared_ptr<Client> inner, Millis limit = kDefaultLimit);
  Task<StreamedResponse> send(HttpRequest request) override;
  void close() override;
  Millis limit() const { return limit_; }
  void setLimit(Millis limit) { limit_ = limit; }

private:
  std::shared_ptr<Client> inner_;
  Millis limit_;
};

// At most 3 attempts of each request; see net() above. Each attempt sends an exact copy of the
// request with the same body bytes (a multipart body is encoded once, then replayed). A request
// other than GET is sent again after a connection failure only when the failure says the request
// never left (ConnectionError::requestSent): refused connection, unknown name, TLS failure.
class RetryClient : public Client {
public:
  explicit RetryClient(std::shared_ptr<Client> inner);
  Task<StreamedResponse> send(HttpRequest request) override;
  void close() override;

private:
  std::shared_ptr<Client> inner_;
};

// The shared client with its convenience calls. Every call gives the whole answer.
class Net {
public:
  Net();
  Task<HttpResponse> send(HttpRequest request);
  Task<StreamedResponse> sendStreamed(HttpRequest request);
  Task<HttpResponse> get(std::string url, Headers headers = {}, std::size_t maxBodyBytes = kDefaultBodyLimit);
  Task<HttpResponse> post(std::string url, Headers headers = {}, std::optional<std::string> body = {});
  Task<HttpResponse> put(std::string url, Headers headers = {}, std::optional<std::string> body = {});
  Task<HttpResponse> del(std::string url, Headers headers = {}, std::optional<std::string> body = {});
  // A multipart POST (the part list brings its own Content-Type).
  Task<HttpResponse> postMultipart(std::string url, Headers headers, std::vector<MultipartPart> parts);

  // Tests: the TimeoutClient's limit (30 s by default).
  void setTimeLimit(Millis limit);
  Millis timeLimit() const;

private:
  std::shared_ptr<TimeoutClient> timeout_;
  std::shared_ptr<RetryClient> retry_;
};

// The process-wide client, created on first use, never closed.
Net& net();

// Benchmarks: called on the main loop the moment an answer's whole body is in (its last byte read,
// before anyone reads it), with the address that answered; nullptr: none. One at a time.
void setBodyReadObserver(std::function<void(const std::string& url)> observer);

// The kinds of transport failure, each with a message for the user naming the host.
enum class TransportFailure { refused, unreachable, nameNotFound, timedOut, tls, closed, other };
// The ConnectionError of a failed exchange with `url`.
ConnectionError transportFailure(const GError* error, std::string_view url, bool requestSent);
ConnectionError transportFailure(TransportFailure kind, std::string_view url, bool requestSent);
// The TimeoutClient's messages: no head within `limit`, and no body chunk within it.
std::string noAnswerText(Millis limit);
std::string stalledBodyText(Millis limit);

// The message of a failed answer: its JSON "detail" in plain text form (json::plainText), or
// "Gagal (<status>)" when the body is not a JSON object or has no non-null "detail".
std::string failureMessage(const HttpResponse& answer);
// The service error of a failed answer; the caller throws it.
ApiStatusException apiErr(const HttpResponse& answer);

// Builds the multipart/form-data body of `parts`: the body bytes and the Content-Type header value.
struct EncodedMultipart {
  std::string body;
  std::string contentType;
};
EncodedMultipart encodeMultipart(const std::vector<MultipartPart>& parts);

}  // namespace td
