// The WebSocket half of the fake.
#include "fake_service/fake_ws.h"

#include <algorithm>
#include <cstdio>

namespace td::fake {

namespace {

// Audio frames are far above libsoup's default of 128 KiB.
constexpr guint64 kMaxIncoming = 64ull << 20;

// Handlers run inside GLib signal callbacks, and a C++ exception must not unwind through those C
// frames. It is printed instead, and the connection goes on. An empty handler is skipped.
template <typename Fn, typename... Args>
void guarded(const char* what, Fn&& fn, Args&&... args) {
  if (!fn) return;
  try {
    fn(std::forward<Args>(args)...);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[fake] websocket %s handler failed: %s\n", what, e.what());
  }
}

}  // namespace

WsConnectionImpl::WsConnectionImpl(int id, Request request, SoupWebsocketConnection* conn, WsHandler handler)
    : id_(id), request_(std::move(request)), conn_(conn), handler_(std::move(handler)) {
  // The server's callback hands us no reference of our own.
  g_object_ref(conn_);
  soup_websocket_connection_set_max_incoming_payload_size(conn_, kMaxIncoming);
  // An interval of 0 turns off libsoup's keepalive pings.
  soup_websocket_connection_set_keepalive_interval(conn_, 0);
}

WsConnectionImpl::~WsConnectionImpl() { detach(); }

// Kept apart from the constructor so that the fake can list the connection first; onOpen can then
// already find it through lastWs(). The signals are connected before onOpen runs, so a close it
// starts is seen.
void WsConnectionImpl::start() {
  g_signal_connect(conn_, "message", G_CALLBACK(onMessage), this);
  g_signal_connect(conn_, "closed", G_CALLBACK(onClosed), this);
  g_signal_connect(conn_, "error", G_CALLBACK(onError), this);
  guarded("open", handler_.onOpen, *this);
}

// The order matters. Disconnecting first keeps the shutdown from calling back into an object that
// may be in its destructor, so onClosed does not run on this path. abort() must come before
// `closed_` is set, since it returns early on a closed connection. After release() `conn_` is null
// and nothing is left to do.
void WsConnectionImpl::detach() {
  if (!conn_) return;
  g_signal_handlers_disconnect_by_data(conn_, this);
  abort();
  closed_ = true;
  g_object_unref(std::exchange(conn_, nullptr));
}

bool WsConnectionImpl::isOpen() const {
  // Once close() has begun the handshake the state is no longer OPEN, so later sends are dropped
  // even before the "closed" signal arrives.
  return conn_ && !closed_ && soup_websocket_connection_get_state(conn_) == SOUP_WEBSOCKET_STATE_OPEN;
}

void WsConnectionImpl::send(SoupWebsocketDataType type, std::string_view data) {
  if (!isOpen()) return;
  // The bytes are copied, so the view has to stay valid only during the call. Passing a length
  // also means that text needs no terminating NUL.
  GBytes* b = g_bytes_new(data.data(), data.size());
  soup_websocket_connection_send_message(conn_, type, b);
  g_bytes_unref(b);
}

void WsConnectionImpl::sendText(std::string_view text) { send(SOUP_WEBSOCKET_DATA_TEXT, text); }
void WsConnectionImpl::sendJson(const Json& value) { sendText(value.dump()); }
void WsConnectionImpl::sendBinary(std::string_view data) { send(SOUP_WEBSOCKET_DATA_BINARY, data); }

void WsConnectionImpl::close(int code, std::string_view reason) {
  if (!isOpen()) return;
  std::string r(reason);
  // This only starts the close handshake; `closed_` and the close code are set in onClosed().
  soup_websocket_connection_close(conn_, static_cast<gushort>(code), r.empty() ? nullptr : r.c_str());
}

void WsConnectionImpl::abort() {
  if (!conn_ || closed_) return;
  // Shut the socket down under libsoup, which then sees the end like any dropped peer.
  GIOStream* io = soup_websocket_connection_get_io_stream(conn_);
  // The socket is either held by a socket connection or attached to the stream as "GSocket" data.
  // If neither is found, the stream itself is closed.
  GSocket* sock = nullptr;
  if (G_IS_SOCKET_CONNECTION(io)) {
    sock = g_socket_connection_get_socket(G_SOCKET_CONNECTION(io));
  } else if (auto* data = g_object_get_data(G_OBJECT(io), "GSocket"); data && G_IS_SOCKET(data)) {
    sock = G_SOCKET(data);
  }
  if (sock) {
    g_socket_shutdown(sock, TRUE, TRUE, nullptr);
  } else {
    g_io_stream_close(io, nullptr, nullptr);
  }
}

void WsConnectionImpl::onMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer p) {
  auto* self = static_cast<WsConnectionImpl*>(p);
  gsize len = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(message, &len));
  WsFrame frame{type == SOUP_WEBSOCKET_DATA_BINARY, std::string(data ? data : "", len)};
  // Recorded before the handler runs, so a handler that calls frames() finds the current frame as
  // the last one.
  self->frames_.push_back(frame);
  guarded("frame", self->handler_.onFrame, *self, frame);
}

void WsConnectionImpl::onError(SoupWebsocketConnection*, GError* error, gpointer p) {
  // Keeps only the latest error and does not mark the connection closed; that is left to the
  // "closed" signal.
  static_cast<WsConnectionImpl*>(p)->lastError_ = error ? error->message : "error";
}

void WsConnectionImpl::onClosed(SoupWebsocketConnection* conn, gpointer p) {
  auto* self = static_cast<WsConnectionImpl*>(p);
  if (self->closed_) return;
  // Set before the handler runs, so inside onClosed isOpen() is false and sends do nothing. The
  // close code is stored first as well, so the handler can read it.
  self->closed_ = true;
  self->closeCode_ = soup_websocket_connection_get_close_code(conn);
  g_signal_handlers_disconnect_by_data(conn, self);
  guarded("close", self->handler_.onClosed, *self);
  self->release();
}

// `conn_` becomes null at once, and the methods that use it test for that. The reference itself is
// dropped when the main loop next runs idle sources.
void WsConnectionImpl::release() {
  // Not inside the signal emission that is still using the object.
  g_idle_add(
      [](gpointer c) -> gboolean {
        g_object_unref(c);
        return G_SOURCE_REMOVE;
      },
      std::exchange(conn_, nullptr));
}

// The fake's WebSocket side ---------------------------------------------------------------------

bool FakeService::Impl::handleUpgrade(SoupServerMessage* msg, Request& req) {
  auto it = wsRoutes.find(req.path);
  if (it == wsRoutes.end()) return false;
  auto upgrade = req.findHeader("Upgrade");
  // Returning false leaves the request to the caller. This test comes before nextFault(), so a
  // plain request to the path uses up no scripted fault.
  if (!upgrade || g_ascii_strcasecmp(upgrade->c_str(), "websocket") != 0) return false;
  req.route = it->second.key;
  Fault fault = nextFault(req.route).value_or(Fault::none);
  if (fault.kind != Fault::Kind::none) req.fault = fault.name();
  // Logged after the route and fault are filled in and before the fault acts, so refused and
  // stalled upgrades show up in the log too.
  log.push_back(req);
  note(req, {});
  switch (fault.kind) {
    case Fault::Kind::closeConnection:
      steal(msg, [](GPtr<GIOStream> s) { g_io_stream_close(s.get(), nullptr, nullptr); });
      break;
    case Fault::Kind::respond: setResponse(msg, fault.response); break;
    // Keeping the stream in `held` leaves the connection open without an answer.
    case Fault::Kind::stallHead: steal(msg, [this](GPtr<GIOStream> s) { held.push_back(std::move(s)); }); break;
    // Other kinds change nothing here, but they have still been taken from the queue and named in
    // the log.
    default:  // libsoup goes on with the handshake
      break;
  }
  return true;
}

void FakeService::Impl::onWebSocket(SoupServer*, SoupServerMessage* msg, const char*, SoupWebsocketConnection* conn,
                                    gpointer p) {
  auto* self = static_cast<Impl*>(p);
  // Runs once the handshake is done. The request is read again from the message for the
  // connection's own copy, and is not logged, as handleUpgrade() does that.
  Request req = readRequest(msg, nullptr);
  WsHandler handler;
  if (auto it = self->wsRoutes.find(req.path); it != self->wsRoutes.end()) {
    req.route = it->second.key;
    // The handler is copied, so registering the path again affects later connections and not those
    // already open.
    handler = it->second.handler;
  }
  auto ws = std::make_shared<WsConnectionImpl>(self->nextSocketId++, std::move(req), conn, std::move(handler));
  // The list keeps its shared pointer after the connection closes, so tests can still inspect its
  // frames and close code.
  self->sockets.push_back(ws);
  ws->start();
}

std::string FakeService::onWebSocket(std::string path, WsHandler handler) {
  auto& routes = impl_->wsRoutes;
  // Must be checked before `routes[path]` below inserts the entry. Only a new path is added to the
  // server; a repeated one just swaps the stored handler, which is looked up for each connection.
  bool fresh = routes.find(path) == routes.end();
  WsRoute& r = routes[path];
  r.key = "WS " + path;
  r.path = path;
  r.handler = std::move(handler);
  if (fresh) {
    // A plain handler on the same path sees the upgrade first and may refuse it.
    soup_server_add_handler(impl_->server, path.c_str(), &Impl::onRequest, impl_.get(), nullptr);
    soup_server_add_websocket_handler(impl_->server, path.c_str(), nullptr, nullptr, &Impl::onWebSocket, impl_.get(),
                                      nullptr);
  }
  return r.key;
}

std::vector<std::shared_ptr<WsConnection>> FakeService::wsConnections(std::string_view path) const {
  std::vector<std::shared_ptr<WsConnection>> out;
  for (const auto& s : impl_->sockets) {
    if (path.empty() || s->request().path == path) out.push_back(s);
  }
  return out;
}

std::shared_ptr<WsConnection> FakeService::lastWs(std::string_view path) const {
  auto all = wsConnections(path);
  // Connections are appended as they are accepted, so the last element is the newest, and it may
  // already be closed.
  return all.empty() ? nullptr : all.back();
}

std::size_t FakeService::openWsCount(std::string_view path) const {
  auto all = wsConnections(path);
  return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](const auto& c) { return c->isOpen(); }));
}

}  // namespace td::fake
