// The HTTP half of the fake: listening, routing, the log, scripted faults.
#include "fake_service/fake_impl.h"

#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>

#include "fake_service/fake_ws.h"

namespace td::fake {

namespace {

// Answers HTTP requests from a table of routes and can spoil each answer with a scripted fault. A
// request is copied into a Request, offered to the WebSocket half, matched to a route, given that
// route's next fault, logged, and answered by a plain or an async handler. Whole answers go out
// through libsoup; faults in the byte stream steal the connection and write to it by hand, as a
// chain of async writes and timers. All of it is driven by the GLib main loop, so nothing is
// answered unless the loop turns. This key marks messages whose client has disconnected.
const char kGone[] = "td-fake-gone";

// The mark sits on the message itself, so a later timer or Responder that holds a reference can
// still ask for it.
void markGone(SoupServerMessage* msg, gpointer) { g_object_set_data(G_OBJECT(msg), kGone, GINT_TO_POINTER(1)); }
bool isGone(SoupServerMessage* msg) { return g_object_get_data(G_OBJECT(msg), kGone) != nullptr; }

// Pauses once; remembers when the client goes away meanwhile, so we never unpause a dead message.
void pauseMessage(SoupServerMessage* msg) {
  // An async route with a delayed head comes here twice, from `handle` and from `deliver`; the
  // flag keeps the signal and the pause single, so one unpause is enough.
  if (g_object_get_data(G_OBJECT(msg), "td-fake-paused")) return;
  g_object_set_data(G_OBJECT(msg), "td-fake-paused", GINT_TO_POINTER(1));
  g_signal_connect(msg, "disconnected", G_CALLBACK(markGone), nullptr);
  soup_server_message_pause(msg);
}

// Takes an empty or already closed stream without complaint and ignores close errors, so it can
// serve directly as the last step of `steal`.
void closeStream(const GPtr<GIOStream>& s) {
  if (s && !g_io_stream_is_closed(s.get())) g_io_stream_close(s.get(), nullptr, nullptr);
}

// HTTP gives these statuses no body, so `setResponse` sets no Content-Length for them.
bool noBodyStatus(int status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

// The head of an answer written by hand on a stolen connection.
std::string rawHead(const Response& r, std::optional<std::size_t> contentLength) {
  std::string s = "HTTP/1.1 " + std::to_string(r.status) + " " + soup_status_get_phrase(r.status) + "\r\n";
  for (const auto& [k, v] : r.headers) {
    // The framing headers are written below from the arguments. A route's own copies would
    // contradict them, for example when a fault states a false length.
    if (g_ascii_strcasecmp(k.c_str(), "Content-Length") == 0 ||
        g_ascii_strcasecmp(k.c_str(), "Transfer-Encoding") == 0 || g_ascii_strcasecmp(k.c_str(), "Connection") == 0)
      continue;
    s += k + ": " + v + "\r\n";
  }
  // The length is whatever the caller claims and need not match the bytes that follow; without one
  // the body must be sent in chunks.
  if (contentLength) {
    s += "Content-Length: " + std::to_string(*contentLength) + "\r\n";
  } else {
    s += "Transfer-Encoding: chunked\r\n";
  }
  return s + "Connection: close\r\n\r\n";
}

// Frames data as one HTTP chunk, its size in hex first: "hello" becomes "5\r\nhello\r\n", and
// 65536 blanks start with "10000\r\n".
std::string chunk(std::string_view data) {
  // A chunk of size zero would mean the end of the body, so empty data yields nothing.
  if (data.empty()) return {};
  char hex[32];
  g_snprintf(hex, sizeof hex, "%zx\r\n", data.size());
  return hex + std::string(data) + "\r\n";
}

}  // namespace

// Copies everything out of the message, so the Request can stay in the log after libsoup has freed
// the message.
Request readRequest(SoupServerMessage* msg, GHashTable* query) {
  Request r;
  r.method = soup_server_message_get_method(msg);
  GUri* uri = soup_server_message_get_uri(msg);
  r.path = g_uri_get_path(uri);
  const char* raw = g_uri_get_query(uri);
  if (raw) r.rawQuery = raw;
  // Both branches leave one reference to release: an extra one on libsoup's table, or a new table
  // decoded here when none was passed.
  GHashTable* decoded = query ? g_hash_table_ref(query) : (raw ? soup_form_decode(raw) : nullptr);
  if (decoded) {
    GHashTableIter it;
    gpointer k, v;
    g_hash_table_iter_init(&it, decoded);
    while (g_hash_table_iter_next(&it, &k, &v)) {
      // The table has one value per name, so repeated names can be told apart only in `rawQuery`.
      r.query[static_cast<const char*>(k)] = v ? static_cast<const char*>(v) : "";
    }
    g_hash_table_unref(decoded);
  }
  SoupMessageHeadersIter hit;
  soup_message_headers_iter_init(&hit, soup_server_message_get_request_headers(msg));
  const char *name, *value;
  while (soup_message_headers_iter_next(&hit, &name, &value)) r.headers.emplace_back(name, value);
  if (SoupMessageBody* body = soup_server_message_get_request_body(msg)) {
    GBytes* flat = soup_message_body_flatten(body);
    gsize len = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(flat, &len));
    // Assigned with its length, so zero bytes in the body survive; an empty body can give a null
    // pointer.
    if (data) r.body.assign(data, len);
    g_bytes_unref(flat);
  }
  // Microseconds of the monotonic clock: good for the distance between two requests, not for the
  // time of day.
  r.receivedUs = g_get_monotonic_time();
  return r;
}

// Impl -------------------------------------------------------------------------------------------

FakeService::Impl::~Impl() {
  // Timers carry a raw pointer to this object and must go first. Removing one runs its destroy
  // notify, which frees the Timer and all that its closure holds.
  for (guint id : std::set<guint>(timers)) g_source_remove(id);
  timers.clear();
  for (auto& ws : sockets) ws->detach();
  for (auto& s : held) closeStream(s);
  held.clear();
  // Also reached when `listen` throws from the constructor, with the server already created.
  if (server) {
    soup_server_disconnect(server);
    g_object_unref(server);
  }
}

void FakeService::Impl::listen() {
  server = soup_server_new(nullptr, nullptr);
  // A null path makes this the handler for every path; the routing is done here, not by libsoup.
  soup_server_add_handler(server, nullptr, &Impl::onRequest, this, nullptr);
  // Parses numeric addresses only, so a host name such as "localhost" gives null and throws.
  GSocketAddress* addr = g_inet_socket_address_new_from_string(options.host.c_str(), options.port);
  if (!addr) throw std::runtime_error("fake service: bad host " + options.host);
  GError* error = nullptr;
  gboolean ok = soup_server_listen(server, addr, static_cast<SoupServerListenOptions>(0), &error);
  g_object_unref(addr);
  if (!ok) {
    // The text is copied before the GError is freed, since the exception is built after that.
    std::string msg = error ? error->message : "listen failed";
    if (error) g_error_free(error);
    throw std::runtime_error("fake service: cannot listen on " + options.host + ":" + std::to_string(options.port) +
                             ": " + msg);
  }
  // With port 0 the kernel picks a free one, so the real number is read back from the listening
  // address.
  GSList* uris = soup_server_get_uris(server);
  if (uris) port = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

void FakeService::Impl::onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable* query, gpointer self) {
  static_cast<Impl*>(self)->handle(msg, query);
}

// Searches from the newest route to the oldest, so a later pattern wins over an earlier one that
// also matches. `otherMethod` is only ever set, never cleared, so the caller starts it at false:
// with just GET /a registered, POST /a ends in 405 and GET /b in 404.
const Route* FakeService::Impl::findRoute(const Request& r, bool* otherMethod) const {
  for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
    if (!matchPath(it->pattern, r.path)) continue;
    if (it->method == "*" || it->method == r.method) return &*it;
    *otherMethod = true;
  }
  return nullptr;
}

// Takes the fault off the queue, so each one serves a single request. A route without a script, or
// with a used-up one, gives nullopt.
std::optional<Fault> FakeService::Impl::nextFault(const std::string& k) {
  auto it = faults.find(k);
  if (it == faults.end() || it->second.empty()) return std::nullopt;
  Fault f = std::move(it->second.front());
  it->second.pop_front();
  return f;
}

void FakeService::Impl::note(const Request& r, std::string_view outcome) const {
  if (options.quiet) return;
  std::string line = "[fake] " + r.method + " " + r.path;
  if (!r.fault.empty()) line += " (" + r.fault + ")";
  if (!outcome.empty()) line += " -> " + std::string(outcome);
  g_printerr("%s\n", line.c_str());
}

void FakeService::Impl::handle(SoupServerMessage* msg, GHashTable* query) {
  Request req = readRequest(msg, query);
  if (handleUpgrade(msg, req)) return;

  bool otherMethod = false;
  const Route* route = findRoute(req, &otherMethod);
  if (!route) {
    // Requests without a route are logged too, with an empty `route`, so tests can count calls
    // nobody expected.
    log.push_back(req);
    Response r = otherMethod ? detail(405, "Method Not Allowed") : detail(404, "Not Found");
    note(req, std::to_string(r.status));
    setResponse(msg, r);
    return;
  }
  // Matched a second time to fill in the path parameters, which the search did not collect.
  matchPath(route->pattern, req.path, &req.params);
  req.route = route->key;
  // Copies: a handler may register or remove routes while it runs.
  Handler handler = route->handler;
  AsyncHandler async = route->async;
  // Taken on arrival, not when the answer is sent, so slow async handlers do not change which
  // request gets which fault.
  Fault fault = nextFault(route->key).value_or(Fault::none);
  if (fault.kind != Fault::Kind::none) req.fault = fault.name();
  // Logged before the handler runs, so a handler finds its own request in the log. The log keeps a
  // copy: a Range header dropped further down still shows there.
  log.push_back(req);
  note(req, {});

  // Faults that return from this switch never reach the handler. The others go on to it and are
  // applied in `deliver`.
  switch (fault.kind) {
    case Fault::Kind::closeConnection: steal(msg, closeStream); return;
    case Fault::Kind::resetConnection: {
      // No lingering on close: the kernel answers the client with a reset instead of a clean end.
      GPtr<GSocket> socket = GPtr<GSocket>::ref(soup_server_message_get_socket(msg));
      steal(msg, [socket](GPtr<GIOStream> s) {
        struct linger now {
          1, 0
        };
        if (socket) setsockopt(g_socket_get_fd(socket.get()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        closeStream(s);
      });
      return;
    }
    case Fault::Kind::respond: setResponse(msg, fault.response); return;
    case Fault::Kind::stallHead:
      // Without a delay the connection stays open and silent until the service is destroyed; with
      // one, the handler runs and `deliver` holds its answer back.
      if (!fault.delay) {
        steal(msg, [this](GPtr<GIOStream> s) { held.push_back(std::move(s)); });
        return;
      }
      break;
    case Fault::Kind::ignoreRange:
      // Only the handler's copy loses the header, so it answers as if the whole resource had been
      // asked for.
      std::erase_if(req.headers, [](const auto& h) { return g_ascii_strcasecmp(h.first.c_str(), "Range") == 0; });
      break;
    default: break;
  }

  if (async) {
    // Once this callback returns, libsoup would send whatever the message holds; the pause keeps
    // it waiting for the Responder.
    pauseMessage(msg);
    auto state = std::make_shared<Responder::State>();
    // Weak, because a handler may keep its Responder longer than the service lives.
    state->impl = weak_from_this();
    state->msg = GPtr<SoupServerMessage>::ref(msg);
    state->fault = fault;
    Responder responder(state);
    try {
      async(req, responder);
    } catch (const std::exception& e) {
      // If the handler had already answered before it threw, the `answered` flag discards this
      // second answer.
      responder(detail(500, e.what()));
    }
    return;
  }
  Response response;
  try {
    response = handler(req);
  } catch (const std::exception& e) {
    response = detail(500, e.what());
  }
  deliver(msg, std::move(response), fault, false);
}

// Applies the fault to a finished answer and sends it. `paused` is true only for async routes,
// whose message must be resumed here; a plain route's answer goes out when the libsoup callback
// returns.
void FakeService::Impl::deliver(SoupServerMessage* msg, Response r, const Fault& fault, bool paused) {
  switch (fault.kind) {
    case Fault::Kind::corruptBody:
      // Flips every bit and leaves the length alone (0x41 becomes 0xBE), so only a check of the
      // content can notice.
      for (char& c : r.body) c = static_cast<char>(~static_cast<unsigned char>(c));
      break;
    case Fault::Kind::noContentLength: r.chunked = true; break;
    case Fault::Kind::stallHead:  // with a delay: the normal answer, late
      pauseMessage(msg);
      // The raw `this` is valid whenever this runs, because the destructor removes pending timers.
      after(*fault.delay, [this, m = GPtr<SoupServerMessage>::ref(msg), r = std::move(r)] {
        if (isGone(m.get())) return;
        setResponse(m.get(), r);
        soup_server_message_unpause(m.get());
      });
      return;
    case Fault::Kind::stallBody: {
      // With a body of 10 bytes and `bytes` = 4, the head goes out with 4 bytes and the other 6
      // wait. A value beyond the body's size sends all of it first.
      std::size_t n = std::min(fault.bytes, r.body.size());
      const bool chunked = !fault.statedLength;
      // When chunked, each part is a chunk of its own, so the client has a complete chunk before
      // the stall; the end marker travels with the rest.
      auto frame = [chunked](std::string_view d) { return chunked ? chunk(d) : std::string(d); };
      std::string first = rawHead(r, chunked ? std::nullopt : std::optional<std::size_t>(*fault.statedLength)) +
                          frame(std::string_view(r.body).substr(0, n));
      std::string rest = frame(std::string_view(r.body).substr(n)) + (chunked ? "0\r\n\r\n" : "");
      auto resume = fault.delay;
      steal(msg, [this, first = std::move(first), rest = std::move(rest), resume](GPtr<GIOStream> s) {
        writeRaw(std::move(s), first, [this, rest, resume](GPtr<GIOStream> s) {
          // No delay means the rest never comes: the connection is kept open in `held`.
          if (!resume) {
            held.push_back(std::move(s));
            return;
          }
          after(*resume, [this, s, rest] { writeRaw(s, rest, nullptr); });
        });
      });
      return;
    }
    case Fault::Kind::endlessBody: {
      constexpr std::size_t kBlock = 64 * 1024;
      const std::string blanks(kBlock, ' ');
      const bool chunked = !fault.statedLength;
      auto block = std::make_shared<const std::string>(chunked ? chunk(blanks) : blanks);
      // Whole blocks only: 200000 bytes give 3 blocks, or 196608 bytes, and anything under 65536
      // gives just the head. No end marker is written; the body stops when the connection closes.
      const std::size_t times = fault.bytes / kBlock;
      std::string head = rawHead(r, chunked ? std::nullopt : std::optional<std::size_t>(*fault.statedLength));
      steal(msg, [this, head = std::move(head), block, times](GPtr<GIOStream> s) {
        writeRaw(std::move(s), head,
                 [this, block, times](GPtr<GIOStream> s) { writeRepeated(std::move(s), block, times); });
      });
      return;
    }
    case Fault::Kind::dripBody: {
      // Built before the body is moved into the shared string, since the length is taken from it.
      std::string head = rawHead(r, r.body.size());
      auto body = std::make_shared<const std::string>(std::move(r.body));
      // A drip fault must carry a delay; it is the pause before each byte.
      const auto every = *fault.delay;
      steal(msg, [this, head = std::move(head), body, every](GPtr<GIOStream> s) {
        writeRaw(std::move(s), head, [this, body, every](GPtr<GIOStream> s) { drip(std::move(s), body, 0, every); });
      });
      return;
    }
    case Fault::Kind::shortBody: {
      // The head promises the full length, but at most `bytes` bytes follow before the close: 4 of
      // 10 leave the client 6 short.
      std::string out = rawHead(r, r.body.size()) + r.body.substr(0, std::min(fault.bytes, r.body.size()));
      steal(msg, [this, out = std::move(out)](GPtr<GIOStream> s) { writeRaw(std::move(s), out, nullptr); });
      return;
    }
    default: break;
  }
  setResponse(msg, r);
  // Resumes only what the async path paused, and not after the client has disconnected.
  if (paused && !isGone(msg)) soup_server_message_unpause(msg);
}

void FakeService::Impl::setResponse(SoupServerMessage* msg, const Response& r) {
  soup_server_message_set_status(msg, r.status, nullptr);
  SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
  for (const auto& [k, v] : r.headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  // Without this libsoup answers a Range request to a 200 answer with its own 206, so a route
  // could never ignore a range.
  soup_message_body_set_accumulate(body, FALSE);
  if (r.chunked) {
    soup_message_headers_set_encoding(h, SOUP_ENCODING_CHUNKED);
  } else if (!noBodyStatus(r.status)) {
    soup_message_headers_set_content_length(h, static_cast<goffset>(r.body.size()));
  }
  // libsoup copies the bytes, so the Response may be destroyed as soon as this returns.
  if (!r.body.empty()) soup_message_body_append(body, SOUP_MEMORY_COPY, r.body.data(), r.body.size());
  soup_message_body_complete(body);
}

void FakeService::Impl::steal(SoupServerMessage* msg, std::function<void(GPtr<GIOStream>)> then) {
  // A status keeps libsoup from answering (or upgrading) on its own; the pause keeps it from
  // writing it. The connection is taken once libsoup has left its handler.
  soup_server_message_set_status(msg, SOUP_STATUS_INTERNAL_SERVER_ERROR, nullptr);
  pauseMessage(msg);
  // `then` is not called at all if the client leaves before this timer fires, so it must not be
  // relied on for cleanup.
  after(std::chrono::milliseconds(0), [m = GPtr<SoupServerMessage>::ref(msg), then = std::move(then)] {
    if (isGone(m.get())) return;
    GPtr<GIOStream> stream(soup_server_message_steal_connection(m.get()));
    if (stream) then(std::move(stream));
  });
}

// Writes all of `data`, then passes the stream to `then`, or closes it when there is no `then`.
// Faults chain their steps through this.
void FakeService::Impl::writeRaw(GPtr<GIOStream> stream, std::string data, std::function<void(GPtr<GIOStream>)> then) {
  struct Write {
    std::weak_ptr<Impl> impl;
    GPtr<GIOStream> stream;
    std::string data;
    std::function<void(GPtr<GIOStream>)> then;
  };
  // GLib does not copy the buffer of an async write, so the heap object keeps data and stream
  // alive until the callback, which takes ownership back and frees it.
  auto* w = new Write{weak_from_this(), stream, std::move(data), std::move(then)};
  g_output_stream_write_all_async(
      g_io_stream_get_output_stream(stream.get()), w->data.data(), w->data.size(), G_PRIORITY_DEFAULT, nullptr,
      [](GObject* out, GAsyncResult* res, gpointer p) {
        std::unique_ptr<Write> w(static_cast<Write*>(p));
        bool ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(out), res, nullptr, nullptr);
        // The closures in `then` hold a raw Impl pointer. Locking first means they run only while
        // the service exists, and keeps it alive until they return.
        auto impl = w->impl.lock();
        if (!ok || !impl || !w->then) {
          closeStream(w->stream);
          return;
        }
        w->then(std::move(w->stream));
      },
      w);
}

// Each block starts from the callback of the one before, so only one is in flight however many are
// asked for.
void FakeService::Impl::writeRepeated(GPtr<GIOStream> stream, std::shared_ptr<const std::string> block,
                                      std::size_t times) {
  if (times == 0) {
    closeStream(stream);
    return;
  }
  // A failed write (the client went away) closes the connection and ends the chain.
  writeRaw(std::move(stream), *block,
           [this, block, times](GPtr<GIOStream> s) { writeRepeated(std::move(s), block, times - 1); });
}

void FakeService::Impl::drip(GPtr<GIOStream> stream, std::shared_ptr<const std::string> body, std::size_t at,
                             std::chrono::milliseconds every) {
  // For "abc" and 50 ms the bytes leave after about 50, 100 and 150 ms, and the connection closes
  // right after the third. An empty body closes at once.
  if (at >= body->size()) {
    closeStream(stream);
    return;
  }
  // A failed write (the client went away) closes the connection and ends the chain.
  after(every, [this, stream, body, at, every] {
    writeRaw(stream, body->substr(at, 1),
             [this, body, at, every](GPtr<GIOStream> s) { drip(std::move(s), body, at + 1, every); });
  });
}

// Runs `fn` once from the main loop after `d`, never within this call, even for a delay of zero.
// The id is kept in `timers` so the destructor can cancel it.
void FakeService::Impl::after(std::chrono::milliseconds d, std::function<void()> fn) {
  struct Timer {
    Impl* self;
    guint id;
    std::function<void()> fn;
  };
  // Freed by the source's destroy notify, which GLib runs both after firing and on removal.
  auto* t = new Timer{this, 0, std::move(fn)};
  t->id = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(0, d.count())),
      [](gpointer p) -> gboolean {
        auto* t = static_cast<Timer*>(p);
        // Forgotten before `fn` runs, so a destructor reached from `fn` does not try to remove the
        // source that is being dispatched.
        t->self->timers.erase(t->id);
        auto fn = std::move(t->fn);
        fn();
        return G_SOURCE_REMOVE;
      },
      t, [](gpointer p) { delete static_cast<Timer*>(p); });
  timers.insert(t->id);
}

// Responder --------------------------------------------------------------------------------------

void Responder::operator()(Response response) const {
  // Copies of a Responder share this state, so the first answer through any of them wins and later
  // ones are ignored.
  if (state_->answered) return;
  state_->answered = true;
  auto impl = state_->impl.lock();
  // The answer counts as given even when the service or the client is gone; there is just nobody
  // to send it to.
  if (!impl || isGone(state_->msg.get())) return;
  impl->deliver(state_->msg.get(), std::move(response), state_->fault, true);
}

// Uses up the one answer like a response does, and leaves the scripted fault unapplied.
void Responder::closeConnection() const {
  if (state_->answered) return;
  state_->answered = true;
  auto impl = state_->impl.lock();
  if (!impl || isGone(state_->msg.get())) return;
  impl->steal(state_->msg.get(), closeStream);
}

bool Responder::answered() const { return state_->answered; }

// FakeService ------------------------------------------------------------------------------------

FakeService::FakeService() : FakeService(Options{}) {}

// The options must be in place before `listen`, which reads host and port from them; if it throws,
// no service is constructed.
FakeService::FakeService(Options options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  impl_->listen();
}

FakeService::~FakeService() = default;

std::uint16_t FakeService::port() const { return impl_->port; }

std::string FakeService::baseUrl() const { return "http://" + impl_->options.host + ":" + std::to_string(port()); }

std::string FakeService::wsUrl() const { return "ws://" + impl_->options.host + ":" + std::to_string(port()); }

std::string FakeService::on(std::string method, std::string pattern, Handler handler) {
  Route r;
  // The key is built first, because the next lines move both strings away.
  r.key = impl_->key(method, pattern);
  r.method = std::move(method);
  r.pattern = std::move(pattern);
  r.handler = std::move(handler);
  r.order = impl_->nextOrder++;
  // Registering the same key again replaces the old route and puts the new one last, where the
  // search looks first.
  remove(r.key);
  impl_->routes.push_back(std::move(r));
  return impl_->routes.back().key;
}

std::string FakeService::on(std::string method, std::string pattern, Response canned) {
  return on(std::move(method), std::move(pattern), [canned = std::move(canned)](const Request&) { return canned; });
}

std::string FakeService::onAsync(std::string method, std::string pattern, AsyncHandler handler) {
  std::string k = on(std::move(method), std::move(pattern), Handler());
  // Relies on `on` having just appended the route. The empty plain handler is not called, since
  // `handle` tries the async one first.
  impl_->routes.back().async = std::move(handler);
  return k;
}

std::string FakeService::serveBlob(std::string pattern, std::string data, BlobOptions options) {
  return on("GET", std::move(pattern), blob(std::move(data), std::move(options)));
}

// An unknown key is ignored. Faults still queued for the key stay and apply if the route is
// registered again.
void FakeService::remove(const std::string& routeKey) {
  std::erase_if(impl_->routes, [&](const Route& r) { return r.key == routeKey; });
}

bool FakeService::hasRoute(const std::string& routeKey) const {
  // WebSocket routes sit in a map of their own, keyed by the path without the "WS " prefix.
  if (routeKey.rfind("WS ", 0) == 0) return impl_->wsRoutes.count(routeKey.substr(3)) > 0;
  return std::any_of(impl_->routes.begin(), impl_->routes.end(), [&](const Route& r) { return r.key == routeKey; });
}

void FakeService::script(const std::string& routeKey, std::vector<Fault> faults) {
  // A mistyped key fails here instead of leaving a fault that never fires.
  if (!hasRoute(routeKey)) throw std::invalid_argument("fake service: no route " + routeKey);
  auto& queue = impl_->faults[routeKey];
  // Appended after what is still queued. A Fault::none entry uses up one turn, so none followed by
  // closeConnection answers the first request normally and drops the second.
  for (auto& f : faults) queue.push_back(std::move(f));
}

void FakeService::script(const std::string& routeKey, const Fault& fault, std::size_t times) {
  script(routeKey, std::vector<Fault>(times, fault));
}

std::size_t FakeService::pendingFaults(const std::string& routeKey) const {
  auto it = impl_->faults.find(routeKey);
  return it == impl_->faults.end() ? 0 : it->second.size();
}

void FakeService::clearScripts() { impl_->faults.clear(); }

// Refers to the live log: the next request can reallocate it and invalidate references to its
// entries. `find` and `last` return copies.
const std::vector<Request>& FakeService::requests() const { return impl_->log; }

// Matches the pattern against the recorded path, not the route that answered, so requests that
// ended in 404 or 405 are found too. "*" stands for any method.
std::vector<Request> FakeService::find(std::string_view method, std::string_view pattern) const {
  std::vector<Request> out;
  for (const auto& r : impl_->log) {
    if ((method == "*" || method == r.method) && matchPath(pattern, r.path)) out.push_back(r);
  }
  return out;
}

std::size_t FakeService::count(std::string_view method, std::string_view pattern) const {
  return static_cast<std::size_t>(std::count_if(impl_->log.begin(), impl_->log.end(), [&](const Request& r) {
    return (method == "*" || method == r.method) && matchPath(pattern, r.path);
  }));
}

std::optional<Request> FakeService::last(std::string_view method, std::string_view pattern) const {
  // Walks from the newest entry, so the first match is the latest request.
  for (auto it = impl_->log.rbegin(); it != impl_->log.rend(); ++it) {
    if ((method == "*" || method == it->method) && matchPath(pattern, it->path)) return *it;
  }
  return std::nullopt;
}

// Routes and scripted faults stay; only the record of past requests goes.
void FakeService::clearLog() { impl_->log.clear(); }

}  // namespace td::fake
