#include "core/log.h"
#include "net/net.h"

namespace td {

namespace {
constexpr int kAttempts = 3;
constexpr std::size_t kDrainLimit = 64 * 1024;

bool cancelled(const HttpRequest& r) { return r.cancellable && g_cancellable_is_cancelled(r.cancellable); }

// A read is sent again after any connection failure; a request that changes something only when it
// never left, since a reset after the service acted would otherwise act twice (a coverage chunk
// counted again, a message sent twice, a period closed twice).
bool resendAfter(const HttpRequest& r, const ConnectionError& e) {
  return r.method == "GET" || r.method == "HEAD" || !e.requestSent();
}
}  // namespace

RetryClient::RetryClient(std::shared_ptr<Client> inner) : inner_(std::move(inner)) {}

void RetryClient::close() { inner_->close(); }

Task<StreamedResponse> RetryClient::send(HttpRequest request) {
  auto inner = inner_;
  // The body is fixed once, so every attempt carries the same bytes (a multipart boundary too).
  if (request.multipart) {
    auto enc = encodeMultipart(*request.multipart);
    request.multipart.reset();
    request.headers["Content-Type"] = enc.contentType;
    request.body = std::move(enc.body);
  }
  for (int n = 0;; ++n) {
    std::optional<StreamedResponse> answer;
    try {
      answer = co_await inner->send(request);
    } catch (const ConnectionError& e) {
      // Connection failures (the client's own and the socket's) are retried as above; everything
      // else, aborts and time-outs among them, goes to the caller at once.
      if (n == kAttempts - 1 || !resendAfter(request, e)) throw;
    }
    if (answer) {
      if (n == kAttempts - 1 || answer->status != 503) co_return std::move(*answer);
      // A 503's body is read out and dropped (so its connection can be reused); a long one is cut.
      try {
        co_await answer->readAll(kDrainLimit);
      } catch (...) {
      }
    }
    co_await sleepFor(Millis(250 * (n + 1)));
    if (cancelled(request)) throw Aborted();
  }
}

}  // namespace td
