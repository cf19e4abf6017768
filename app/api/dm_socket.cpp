/*
 * Keeps one WebSocket alive by moving between handshake, open channel and reconnect timer.
 * connect() starts a handshake, opened() wires the signals and sends the token, received() passes
 * JSON objects to the stream, and lost() drops the channel and starts the timer that calls
 * connect() again. Callbacks carry a weak pointer and the number of their attempt, so late ones
 * from libsoup find the Impl gone or the number outdated. dispose() sets closed first, and
 * connect(), received() and scheduleReconnect() check it before going on.
 */
#include "api/dm_socket.h"

#include <libsoup/soup.h>

#include <algorithm>

#include "core/gobj.h"
#include "core/log.h"
#include "net/net.h"

namespace td {

namespace {
constexpr int kFirstBackoffMs = 1000;
constexpr int kMaxBackoffMs = 15000;
// Conversations can carry long messages and image metadata; libsoup's 128 KiB would drop the
// connection on a larger frame.
constexpr guint64 kMaxPayload = 16u * 1024 * 1024;
}  // namespace

struct DmSocket::Impl : std::enable_shared_from_this<DmSocket::Impl> {
  Auth auth;
  GPtr<SoupSession> session;
  GPtr<SoupWebsocketConnection> channel;
  GPtr<GCancellable> connecting;  // set while the handshake runs
  Stream<json::Json> controller;
  bool closed = false;
  bool idle = false;
  int backoffMs = kFirstBackoffMs;
  Timer reconnect;
  // Every connection attempt gets a number; callbacks of an older attempt change nothing, and a
  // lost connection reconnects once however many of "error" and "closed" libsoup reports.
  unsigned generation = 0;
  bool lostReported = false;
  std::vector<gulong> handlers;

  explicit Impl(Auth a) : auth(std::move(a)) {}

  // Handed to libsoup as the user pointer. The handshake callback frees its copy through a
  // unique_ptr; the signal copies are freed by the closure's destroy notify.
  struct SignalData {
    std::weak_ptr<Impl> impl;
    unsigned generation;
  };

  std::optional<std::string> storedToken() const {
    try {
      return auth.prefs().getString(kTokenKey);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  void connect() {
    if (closed) return;
    // Without a token no timer is started, so nothing calls connect() again.
    if (!storedToken()) {
      idle = true;
      return;
    }
    const unsigned gen = ++generation;
    lostReported = false;
    const std::string url = wsServiceUrl("/dm/stream");
    GPtr<SoupMessage> msg(soup_message_new("GET", url.c_str()));
    if (!msg) {
      scheduleReconnect();
      return;
    }
    // A timeout of 0 turns off libsoup's I/O timeout, so a quiet connection is not cut off.
    if (!session) session.reset(soup_session_new_with_options("timeout", 0u, nullptr));
    connecting.reset(g_cancellable_new());
    auto* data = new SignalData{weak_from_this(), gen};
    soup_session_websocket_connect_async(
        session.get(), msg.get(), nullptr, nullptr, G_PRIORITY_DEFAULT, connecting.get(),
        +[](GObject* source, GAsyncResult* res, gpointer p) {
          std::unique_ptr<SignalData> d(static_cast<SignalData*>(p));
          GError* err = nullptr;
          SoupWebsocketConnection* conn = soup_session_websocket_connect_finish(SOUP_SESSION(source), res, &err);
          GPtr<SoupWebsocketConnection> owned(conn);
          if (err) g_error_free(err);
          auto self = d->impl.lock();
          // The handshake may succeed after dispose() or after a newer attempt began; such a
          // connection is closed here instead of being adopted.
          if (!self || self->closed || d->generation != self->generation) {
            if (conn && soup_websocket_connection_get_state(conn) == SOUP_WEBSOCKET_STATE_OPEN)
              soup_websocket_connection_close(conn, 0, nullptr);
            return;
          }
          // Cleared before lost(), since state() tests connecting ahead of the timer and would
          // report kConnecting during the wait.
          self->connecting.reset();
          if (!conn) {
            self->lost(d->generation);
            return;
          }
          self->opened(std::move(owned), d->generation);
        },
        data);
  }

  void opened(GPtr<SoupWebsocketConnection> conn, unsigned gen) {
    channel = std::move(conn);
    SoupWebsocketConnection* c = channel.get();
    soup_websocket_connection_set_max_incoming_payload_size(c, kMaxPayload);
    auto connectSignal = [&](const char* name, GCallback cb) {
      handlers.push_back(g_signal_connect_data(
          c, name, cb, new SignalData{weak_from_this(), gen},
          +[](gpointer p, GClosure*) { delete static_cast<SignalData*>(p); }, GConnectFlags(0)));
    };
    connectSignal("message", G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* message, gpointer p) {
                    auto* d = static_cast<SignalData*>(p);
                    if (auto self = d->impl.lock(); self && d->generation == self->generation)
                      self->received(type, message);
                  }));
    connectSignal("error", G_CALLBACK(+[](SoupWebsocketConnection*, GError*, gpointer p) {
                    auto* d = static_cast<SignalData*>(p);
                    if (auto self = d->impl.lock()) self->lost(d->generation);
                  }));
    connectSignal("closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer p) {
                    auto* d = static_cast<SignalData*>(p);
                    if (auto self = d->impl.lock()) self->lost(d->generation);
                  }));
    // The token is read again now: the one frame this socket ever sends.
    json::Json hello = json::Json::object();
    // The token may have gone since connect() checked it; the key is then sent as null rather than
    // left out.
    if (auto t = storedToken())
      hello["token"] = *t;
    else
      hello["token"] = nullptr;
    soup_websocket_connection_send_text(c, hello.dump().c_str());
  }

  void received(gint type, GBytes* message) {
    // Reset here and not in opened(): a server that accepts and then drops the connection without
    // a frame still meets growing waits. Binary and malformed frames count too.
    backoffMs = kFirstBackoffMs;
    if (type != SOUP_WEBSOCKET_DATA_TEXT || closed) return;
    gsize n = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &n));
    try {
      json::Json v = json::parse(std::string_view(bytes ? bytes : "", n));
      if (v.is_object()) controller.add(std::move(v));
    } catch (const std::exception&) {
      // Not JSON: dropped.
    }
  }

  void lost(unsigned gen) {
    if (gen != generation || lostReported) return;
    lostReported = true;
    scheduleReconnect();
  }

  void dropChannel() {
    if (!channel) return;
    // The handlers go before the close, so closing the connection from this side does not come
    // back as a loss and start another reconnect.
    auto conn = std::move(channel);
    for (gulong h : handlers) g_signal_handler_disconnect(conn.get(), h);
    handlers.clear();
    if (soup_websocket_connection_get_state(conn.get()) == SOUP_WEBSOCKET_STATE_OPEN)
      soup_websocket_connection_close(conn.get(), 0, nullptr);
  }

  void scheduleReconnect() {
    dropChannel();
    if (closed) return;
    std::weak_ptr<Impl> weak = weak_from_this();
    // The timer is a member of Impl, so a shared pointer in its callback would form a cycle for as
    // long as the timer holds it.
    reconnect.start(Millis(backoffMs), [weak] {
      if (auto self = weak.lock()) self->connect();
    });
    // Doubled after the timer took the old value: the first loss waits 1000 and leaves 2000, and
    // 8000 becomes 16000, clamped to 15000.
    backoffMs = std::clamp(backoffMs * 2, kFirstBackoffMs, kMaxBackoffMs);
  }

  void dispose() {
    if (closed) return;
    // Set before cancelling: the cancelled handshake still calls back later and must find closed
    // set to stop there.
    closed = true;
    reconnect.cancel();
    if (connecting) {
      g_cancellable_cancel(connecting.get());
      connecting.reset();
    }
    dropChannel();
    controller.close();
  }

  State state() const {
    if (closed) return State::kClosed;
    if (channel || connecting) return State::kConnecting;
    if (reconnect.active()) return State::kWaiting;
    return State::kIdle;
  }
};

DmSocket::DmSocket(Auth auth) : impl_(std::make_shared<Impl>(std::move(auth))) { impl_->connect(); }

DmSocket::~DmSocket() { impl_->dispose(); }

Stream<json::Json> DmSocket::events() const { return impl_->controller; }

void DmSocket::dispose() { impl_->dispose(); }

DmSocket::State DmSocket::state() const { return impl_->state(); }

Millis DmSocket::backoff() const { return Millis(impl_->backoffMs); }

}  // namespace td
