/*
 * Builds service URLs, collects streamed answers into whole ones within a size limit, and offers
 * the shared client's convenience calls. A request goes from Net through the retrying client, the
 * timeout client and libsoup; the answer's head comes back first and readAll then gathers the
 * body. The base URL override and the body observer are process-wide state, reached through
 * accessor functions. Statuses are passed on as they are, and failureMessage and apiErr turn a
 * failed answer into an error when a caller asks.
 */
#include "net/net.h"

#include <cstdlib>

#include "core/charset.h"
#include "core/completer.h"

namespace td {

bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const noexcept {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Folds ASCII letters only and ignores the locale, so a Turkish locale can't change how "I"
    // compares. The map needs a consistent order to find its keys.
    const char ca = g_ascii_tolower(a[i]);
    const char cb = g_ascii_tolower(b[i]);
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

namespace {
// A function-local static is built on first use, so it is ready even when called during another
// file's static initialisation.
std::optional<std::string>& baseUrlOverride() {
  static std::optional<std::string> v;
  return v;
}

std::function<void(const std::string&)>& bodyReadObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}

std::string headerOf(const Headers& h, std::string_view name) {
  auto it = h.find(name);
  return it == h.end() ? std::string() : it->second;
}
}  // namespace

// Worked out anew on each call, so a changed override applies to the next URL built. Trailing
// slashes go because the paths bring their own leading one.
std::string baseUrl() {
  std::string url;
  // Tests whether an override is set, not whether it has text: an empty override still wins over
  // the environment, while an empty variable counts as unset.
  if (baseUrlOverride()) {
    url = *baseUrlOverride();
  } else if (const char* env = std::getenv("TADARIMA_BASE_URL"); env && *env) {
    url = env;
  } else {
    url = TD_DEFAULT_BASE_URL;
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

void setBaseUrl(std::optional<std::string> url) { baseUrlOverride() = std::move(url); }

std::string serviceUrl(std::string_view path) { return baseUrl() + std::string(path); }

std::string wsServiceUrl(std::string_view path) {
  std::string url = baseUrl();
  if (auto pos = url.find("http"); pos != std::string::npos) url.replace(pos, 4, "ws");
  return url + std::string(path);
}

std::string HttpResponse::header(std::string_view name) const { return headerOf(headers, name); }
std::string HttpResponse::text() const { return decodeBody(body, contentType()); }
// Decodes and parses again on each call, so keep the result when reading several fields.
json::Json HttpResponse::json() const { return json::parse(text()); }

std::string StreamedResponse::header(std::string_view name) const { return headerOf(headers, name); }

// Everything needed from this object is copied or used before the first co_await; afterwards only
// locals are touched. Without a body stream the answer comes back with an empty body.
Task<HttpResponse> StreamedResponse::readAll(std::size_t maxBytes) {
  HttpResponse r;
  r.status = status;
  r.reason = reason;
  r.headers = headers;
  r.url = url;
  // Keep the stream alive across the reads even if this object goes away.
  auto stream = body;
  if (stream) {
    // The check for a positive length comes before the unsigned cast, which would turn a negative
    // length into a huge one.
    if (contentLength && *contentLength > 0 && static_cast<std::uint64_t>(*contentLength) > maxBytes) {
      stream->close();
      throw ResponseTooLarge(maxBytes);
    }
    // A body of stated length grows in place, without copying itself over at each doubling; the
    // room past its end lets a parser that reads ahead (simdjson) read it without a copy.
    if (contentLength && *contentLength > 0) r.body.reserve(static_cast<std::size_t>(*contentLength) + kBodySlack);
    while (auto chunk = co_await stream->next()) {
      // Subtracting can't underflow because the body never exceeds maxBytes, whereas adding the
      // sizes could overflow. With a limit of 10 and 8 bytes held, a chunk of 2 fits and one of 3
      // fails.
      if (chunk->size() > maxBytes - r.body.size()) {
        stream->close();
        throw ResponseTooLarge(maxBytes);
      }
      r.body += *chunk;
    }
    if (auto& observe = bodyReadObserver()) observe(r.url);
    stream->close();
  }
  co_return r;
}

void setBodyReadObserver(std::function<void(const std::string& url)> observer) {
  bodyReadObserver() = std::move(observer);
}

Task<HttpResponse> Client::fetch(HttpRequest request) {
  // Saved first because the request is moved away on the next line.
  const std::size_t limit = request.maxBodyBytes;
  auto head = co_await send(std::move(request));
  co_return co_await head.readAll(limit);
}

// Parse errors end in the fallback as well, so an HTML error page with status 502 gives "Gagal
// (502)" instead of a second exception hiding the first failure.
std::string failureMessage(const HttpResponse& answer) {
  const std::string fallback = "Gagal (" + std::to_string(answer.status) + ")";
  try {
    const json::Json v = answer.json();
    if (!v.is_object()) return fallback;
    auto it = v.find("detail");
    if (it == v.end() || it->is_null()) return fallback;
    return json::plainText(*it);
  } catch (...) {
    return fallback;
  }
}

ApiStatusException apiErr(const HttpResponse& answer) {
  return ApiStatusException(answer.status, failureMessage(answer));
}

// ---- Net ---------------------------------------------------------------------------------------

Net::Net()
    : timeout_(std::make_shared<TimeoutClient>(std::make_shared<SoupClient>())),
      retry_(std::make_shared<RetryClient>(timeout_)) {}

Task<HttpResponse> Net::send(HttpRequest request) {
  // The local copy keeps the client alive while this coroutine is suspended.
  auto client = retry_;
  const std::size_t limit = request.maxBodyBytes;
  auto head = co_await client->send(std::move(request));
  // The body is read outside the retrying send, so a failure halfway through it reaches the caller
  // without another attempt.
  co_return co_await head.readAll(limit);
}

// Applies no body limit itself; whoever reads the stream chooses one, for example through readAll.
Task<StreamedResponse> Net::sendStreamed(HttpRequest request) { return retry_->send(std::move(request)); }

namespace {
HttpRequest makeRequest(std::string method, std::string url, Headers headers, std::optional<std::string> body) {
  HttpRequest r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.headers = std::move(headers);
  r.body = std::move(body);
  return r;
}
}  // namespace

Task<HttpResponse> Net::get(std::string url, Headers headers, std::size_t maxBodyBytes) {
  auto r = makeRequest("GET", std::move(url), std::move(headers), std::nullopt);
  r.maxBodyBytes = maxBodyBytes;
  return send(std::move(r));
}
Task<HttpResponse> Net::post(std::string url, Headers headers, std::optional<std::string> body) {
  return send(makeRequest("POST", std::move(url), std::move(headers), std::move(body)));
}
Task<HttpResponse> Net::put(std::string url, Headers headers, std::optional<std::string> body) {
  return send(makeRequest("PUT", std::move(url), std::move(headers), std::move(body)));
}
Task<HttpResponse> Net::del(std::string url, Headers headers, std::optional<std::string> body) {
  return send(makeRequest("DELETE", std::move(url), std::move(headers), std::move(body)));
}
Task<HttpResponse> Net::postMultipart(std::string url, Headers headers, std::vector<MultipartPart> parts) {
  // The plain body stays unset because a request carries either `body` or `multipart`.
  auto r = makeRequest("POST", std::move(url), std::move(headers), std::nullopt);
  r.multipart = std::move(parts);
  return send(std::move(r));
}

// retry_ wraps this same TimeoutClient, so the new limit reaches the whole chain.
void Net::setTimeLimit(Millis limit) { timeout_->setLimit(limit); }
Millis Net::timeLimit() const { return timeout_->limit(); }

Net& net() {
  // Lives for the process; never closed.
  static Net* instance = new Net();
  return *instance;
}

}  // namespace td
