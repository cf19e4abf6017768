// The platform client over libsoup.
#include <libsoup/soup.h>

#include "core/gio_async.h"
#include "core/gobj.h"
#include "net/net.h"

namespace td {

namespace {

constexpr gsize kChunkSize = 64 * 1024;

// Disconnects a "cancelled" handler when the last holder goes.
struct CancelLink {
  GCancellable* source = nullptr;
  gulong handler = 0;
  ~CancelLink() {
    if (source && handler) g_cancellable_disconnect(source, handler);
    if (source) g_object_unref(source);
  }
};

std::shared_ptr<CancelLink> chainCancellable(GCancellable* from, GCancellable* to) {
  auto link = std::make_shared<CancelLink>();
  if (!from) return link;
  link->source = G_CANCELLABLE(g_object_ref(from));
  link->handler = g_cancellable_connect(from, G_CALLBACK(+[](GCancellable*, gpointer target) {
                                          g_cancellable_cancel(G_CANCELLABLE(target));
                                        }),
                                        g_object_ref(to), g_object_unref);
  return link;
}

// One attempt's state, shared between the send and its body.
struct Exchange {
  GPtr<SoupSession> session;  // a body may be read after its client is gone
  GPtr<SoupMessage> msg;
  std::string url;  // named by the failure
  GPtr<GCancellable> cancel{g_cancellable_new()};
  std::shared_ptr<CancelLink> link;
  // libsoup re-sends an idempotent request on its own when a reused connection closes before the
  // answer; we stop that, so every attempt on the wire is one the retry policy made.
  bool resentByLibsoup = false;
  gulong restartedHandler = 0;
  // Set once libsoup has written the request's head: from then on the service may have acted on it.
  bool wroteHead = false;
  gulong wroteHandler = 0;
  std::function<void()> onBodyWritten;
  gulong bodyHandler = 0;
  // The request's address rule, and the address it refused.
  std::function<bool(GInetAddress*)> allowAddress;
  std::optional<std::string> refused;
  gulong networkHandler = 0;

  ~Exchange() {
    if (msg && restartedHandler) g_signal_handler_disconnect(msg.get(), restartedHandler);
    if (msg && wroteHandler) g_signal_handler_disconnect(msg.get(), wroteHandler);
    if (msg && bodyHandler) g_signal_handler_disconnect(msg.get(), bodyHandler);
    if (msg && networkHandler) g_signal_handler_disconnect(msg.get(), networkHandler);
  }

  [[noreturn]] void raise(const GError* e) const {
    if (refused) throw AddressRefused(*refused);
    if (g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      if (resentByLibsoup) throw transportFailure(TransportFailure::closed, url, true);
      throw Aborted();
    }
    throw transportFailure(e, url, wroteHead);
  }
};

class SoupBody : public BodyStream {
public:
  SoupBody(std::shared_ptr<Exchange> ex, GPtr<GInputStream> in) : ex_(std::move(ex)), in_(std::move(in)) {}
  ~SoupBody() override { close(); }

  Task<std::optional<std::string>> next() override {
    if (!in_ || eof_) co_return std::nullopt;
    auto ex = ex_;
    auto in = in_;
    auto res = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
      g_input_stream_read_bytes_async(in.get(), kChunkSize, G_PRIORITY_DEFAULT, ex->cancel.get(), cb, data);
    });
    GError* err = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(in.get(), res.get(), &err);
    if (!bytes) {
      GErrorPtr owned(err);
      ex->raise(err);
    }
    GBytesPtr owned(bytes);
    gsize n = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &n));
    if (n == 0) {
      eof_ = true;
      co_return std::nullopt;
    }
    co_return std::string(data, n);
  }

  void close() override {
    if (!in_) return;
    auto in = std::move(in_);
    if (eof_) {
      g_input_stream_close(in.get(), nullptr, nullptr);
      return;
    }
    // An unfinished body: abort it rather than reading it out (it may stall forever).
    g_cancellable_cancel(ex_->cancel.get());
    g_input_stream_close_async(in.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
  }

private:
  std::shared_ptr<Exchange> ex_;
  GPtr<GInputStream> in_;
  bool eof_ = false;
};

// While a new connection is about to connect, its GSocketConnection already answers the address it
// will connect to (the lookup is done): the one place where the address checked is the address used.
void onNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer data) {
  if (event != G_SOCKET_CLIENT_CONNECTING || !G_IS_SOCKET_CONNECTION(connection)) return;
  auto* ex = static_cast<Exchange*>(data);
  if (ex->refused) return;
  GSocketConnection* conn = G_SOCKET_CONNECTION(connection);
  GPtr<GSocketAddress> remote(g_socket_connection_get_remote_address(conn, nullptr));
  if (remote && G_IS_PROXY_ADDRESS(remote.get())) return;
  GInetAddress* address = remote && G_IS_INET_SOCKET_ADDRESS(remote.get())
                              ? g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote.get()))
                              : nullptr;
  if (address && ex->allowAddress(address)) return;
  GCharPtr text(address ? g_inet_address_to_string(address) : g_strdup("unknown"));
  ex->refused = text.get();
  // Closed before it connects, so not even a connection attempt reaches the address; the cancel
  // ends the request (and the other addresses of the name are not tried).
  g_socket_close(g_socket_connection_get_socket(conn), nullptr);
  g_cancellable_cancel(ex->cancel.get());
}

}  // namespace

struct SoupClient::Impl {
  GPtr<SoupSession> session;
};

SoupClient::SoupClient() : impl_(std::make_shared<Impl>()) {
  impl_->session.reset(soup_session_new_with_options(
      "max-conns", 24, "max-conns-per-host", 6,
      // Our own time limits apply; libsoup's inactivity timer would only get in their way.
      "timeout", 0u, "user-agent", "tadarima-desktop/" TD_APP_VERSION, nullptr));
  // 401 answers go to the caller untouched.
  soup_session_remove_feature_by_type(impl_->session.get(), SOUP_TYPE_AUTH_MANAGER);
}

SoupClient::~SoupClient() = default;

void SoupClient::close() {
  if (impl_->session) soup_session_abort(impl_->session.get());
}

Task<StreamedResponse> SoupClient::send(HttpRequest request) {
  auto impl = impl_;
  auto ex = std::make_shared<Exchange>();
  ex->session = impl->session;
  ex->url = request.url;
  ex->msg.reset(soup_message_new(request.method.c_str(), request.url.c_str()));
  if (!ex->msg) throw ArgumentError("Invalid URL: " + request.url);
  SoupMessage* msg = ex->msg.get();

  if (request.multipart) {
    auto enc = encodeMultipart(*request.multipart);
    request.headers["Content-Type"] = enc.contentType;
    request.body = std::move(enc.body);
  }
  if (request.body) {
    GBytesPtr bytes(g_bytes_new(request.body->data(), request.body->size()));
    soup_message_set_request_body_from_bytes(msg, nullptr, bytes.get());
  }
  SoupMessageHeaders* hs = soup_message_get_request_headers(msg);
  for (const auto& [name, value] : request.headers) soup_message_headers_replace(hs, name.c_str(), value.c_str());
  if (!request.followRedirects) soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);

  ex->restartedHandler = g_signal_connect(msg, "restarted", G_CALLBACK(+[](SoupMessage* m, gpointer data) {
                                            auto* self = static_cast<Exchange*>(data);
                                            // Redirects restart too, with their 3xx status still set; anything else is a re-send.
                                            if (SOUP_STATUS_IS_REDIRECTION(soup_message_get_status(m))) return;
                                            self->resentByLibsoup = true;
                                            g_cancellable_cancel(self->cancel.get());
                                          }),
                                          ex.get());
  ex->wroteHandler = g_signal_connect(msg, "wrote-headers", G_CALLBACK(+[](SoupMessage*, gpointer data) {
                                        static_cast<Exchange*>(data)->wroteHead = true;
                                      }),
                                      ex.get());
  if (request.onBodyWritten) {
    ex->onBodyWritten = std::move(request.onBodyWritten);
    ex->bodyHandler = g_signal_connect(msg, "wrote-body-data", G_CALLBACK(+[](SoupMessage*, guint, gpointer data) {
                                         auto* self = static_cast<Exchange*>(data);
                                         if (self->onBodyWritten) self->onBodyWritten();
                                       }),
                                       ex.get());
  }
  if (request.allowAddress) {
    ex->allowAddress = std::move(request.allowAddress);
    ex->networkHandler = g_signal_connect(msg, "network-event", G_CALLBACK(onNetworkEvent), ex.get());
  }
  ex->link = chainCancellable(request.cancellable, ex->cancel.get());
  if (request.cancellable && g_cancellable_is_cancelled(request.cancellable)) throw Aborted();

  auto res = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
    soup_session_send_async(impl->session.get(), msg, G_PRIORITY_DEFAULT, ex->cancel.get(), cb, data);
  });
  GError* err = nullptr;
  GInputStream* in = soup_session_send_finish(impl->session.get(), res.get(), &err);
  if (!in) {
    GErrorPtr owned(err);
    ex->raise(err);
  }

  StreamedResponse r;
  r.status = static_cast<int>(soup_message_get_status(msg));
  if (const char* reason = soup_message_get_reason_phrase(msg)) r.reason = reason;
  SoupMessageHeaders* rh = soup_message_get_response_headers(msg);
  SoupMessageHeadersIter it;
  soup_message_headers_iter_init(&it, rh);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&it, &name, &value)) {
    auto [pos, inserted] = r.headers.emplace(name, value);
    if (!inserted) pos->second += std::string(", ") + value;
  }
  if (soup_message_headers_get_encoding(rh) == SOUP_ENCODING_CONTENT_LENGTH)
    r.contentLength = soup_message_headers_get_content_length(rh);
  GCharPtr uri(g_uri_to_string(soup_message_get_uri(msg)));
  r.url = uri.get();
  r.body = std::make_shared<SoupBody>(ex, GPtr<GInputStream>(in));
  co_return r;
}

EncodedMultipart encodeMultipart(const std::vector<MultipartPart>& parts) {
  SoupMultipart* mp = soup_multipart_new(SOUP_FORM_MIME_TYPE_MULTIPART);
  for (const auto& p : parts) {
    if (p.filename) {
      GBytesPtr bytes(g_bytes_new(p.data.data(), p.data.size()));
      const std::string type = p.contentType.empty() ? "application/octet-stream" : p.contentType;
      soup_multipart_append_form_file(mp, p.name.c_str(), p.filename->c_str(), type.c_str(), bytes.get());
    } else {
      soup_multipart_append_form_string(mp, p.name.c_str(), p.data.c_str());
    }
  }
  SoupMessageHeaders* hs = soup_message_headers_new(SOUP_MESSAGE_HEADERS_REQUEST);
  GBytes* body = nullptr;
  soup_multipart_to_message(mp, hs, &body);
  EncodedMultipart out;
  if (const char* ct = soup_message_headers_get_one(hs, "Content-Type")) out.contentType = ct;
  gsize n = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(body, &n));
  out.body.assign(data, n);
  g_bytes_unref(body);
  soup_message_headers_unref(hs);
  soup_multipart_free(mp);
  return out;
}

}  // namespace td
