/*
 * Sends a session's audio to an alignment service over a WebSocket and turns the JSON answers into
 * a stream of word hits. Each page gets its own connection: the handshake is followed by a hello
 * naming the expected words, then audio, and anchor() closes the old connection before opening the
 * next. The hit stream outlives these connections and ends only in stop(). Signal handlers
 * complete a connection's futures, and the coroutines wait on those, so state must be checked
 * again after each wait.
 */
#include "alignment/remote_engine.h"

#include <libsoup/soup.h>

#include "core/attempt.h"
#include "core/completer.h"
#include "core/errors.h"
#include "core/gobj.h"
#include "core/json.h"

namespace td {

namespace {

// One WebSocket connection and the completions that belong to it.
struct Conn {
  GPtr<SoupWebsocketConnection> ws;
  GPtr<GCancellable> cancel{g_cancellable_new()};
  Completer<void> opened;  // the handshake is over, whatever its outcome
  Completer<void> ready;   // the service's "ready" (failed by an error or an end before it)
  Completer<void> done;    // the service's "done", or the connection's end
  Completer<void> closed;  // the connection has ended
  std::vector<gulong> handlers;
  bool abandoned = false;  // its connect gave up: close it as soon as it opens

  bool open() const { return ws && soup_websocket_connection_get_state(ws.get()) == SOUP_WEBSOCKET_STATE_OPEN; }

  // The one exit for a connection that is over: it releases whoever waits on ready, done or
  // closed. ready fails only if still pending, so an end after "ready" is no connect failure.
  void ended(std::exception_ptr why) {
    if (!ready.isCompleted()) ready.completeError(why);
    done.complete();
    closed.complete();
  }

  // Handlers are disconnected first, so closing the socket here cannot call back into a connection
  // being destroyed.
  ~Conn() {
    if (ws) {
      for (gulong h : handlers) g_signal_handler_disconnect(ws.get(), h);
      if (open()) soup_websocket_connection_close(ws.get(), SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    }
  }
};

// Wraps a future as a Task, the form handed to withTimeout.
template <typename T>
Task<T> awaitDone(Future<T> f) {
  co_await f;
}

// Resumes from an idle callback, so the main loop runs between closing the hit stream and the end
// of stop().
Task<void> hitsDelivered() {
  Completer<void> c;
  postIdle([c]() mutable { c.complete(); });
  co_await c.future();
}

// A string is used as it is, without JSON quotes; another value is shown as its JSON text.
std::string errorValueText(const json::Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

}  // namespace

// Held by shared pointer so that a coroutine can keep its own reference and finish after the
// engine object is gone. Callbacks hold it weakly and do nothing with it once it has been
// destroyed.
struct RemoteAlignmentEngine::State : std::enable_shared_from_this<RemoteAlignmentEngine::State> {
  std::string uri;
  RemoteAlignmentOptions options;
  GPtr<SoupSession> session;
  std::shared_ptr<Conn> channel;     // the current connection (none during a re-anchor)
  std::shared_ptr<Conn> connecting;  // the connection whose connect is under way
  std::shared_ptr<Conn> closing;     // the previous page's connection while it closes
  Stream<WordHit> hits;
  bool stopped = false;
  // Cleared by connect(), so the first audio on every connection is followed by a voiced_ms
  // report.
  std::optional<TimePoint> lastVoicedSent;

  void sendText(const std::shared_ptr<Conn>& c, const json::Json& v) {
    if (c && c->open()) soup_websocket_connection_send_text(c->ws.get(), v.dump().c_str());
  }

  // Acts on the first key that matches, in the order ready, hits, done, error; a message with both
  // "ready": true and "hits" only completes ready. Binary frames, invalid JSON and values other
  // than objects are ignored.
  void onMessage(Conn& c, gint type, GBytes* message) {
    if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
    gsize n = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(message, &n));
    json::Json v;
    try {
      v = json::parse(std::string_view(data ? data : "", n));
    } catch (const std::exception&) {
      return;
    }
    if (!v.is_object()) return;
    if (auto r = v.find("ready"); r != v.end() && *r == true) {
      c.ready.complete();
    } else if (auto h = v.find("hits"); h != v.end() && !h->is_null()) {
      if (!h->is_array()) return;
      for (const auto& e : *h) {
        // A malformed entry is skipped; it must not stop the session.
        if (!e.is_array() || e.size() < 3 || !e[0].is_number_integer() || !e[1].is_number_integer() ||
            !e[2].is_number())
          continue;
        hits.add(WordHit{e[0].get<std::int64_t>(), e[1].get<std::int64_t>(), e[2].get<double>(), std::nullopt});
      }
    } else if (auto d = v.find("done"); d != v.end() && *d == true) {
      c.done.complete();
    } else if (auto err = v.find("error"); err != v.end() && !err->is_null()) {
      // After "ready" an error changes nothing.
      if (!c.ready.isCompleted()) c.ready.completeError(StateError(errorValueText(*err)));
    }
  }

  // Weak on purpose: the connection owns the socket and the socket owns this data, so a strong
  // pointer to the connection would form a cycle and neither would be freed.
  struct SignalData {
    std::weak_ptr<State> state;
    std::weak_ptr<Conn> conn;
  };

  void attach(const std::shared_ptr<Conn>& c) {
    SoupWebsocketConnection* ws = c->ws.get();
    soup_websocket_connection_set_max_incoming_payload_size(ws, 1024 * 1024);
    auto connectSignal = [&](const char* name, GCallback cb) {
      // The closure owns its SignalData and deletes it when the handler is disconnected or the
      // socket goes away.
      c->handlers.push_back(g_signal_connect_data(
          ws, name, cb, new SignalData{weak_from_this(), c},
          +[](gpointer p, GClosure*) { delete static_cast<SignalData*>(p); }, GConnectFlags(0)));
    };
    connectSignal("message", G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* message, gpointer p) {
                    auto* d = static_cast<SignalData*>(p);
                    auto s = d->state.lock();
                    // Both locks last for the whole call, so neither object can vanish while the
                    // message is handled.
                    auto conn = d->conn.lock();
                    if (s && conn) s->onMessage(*conn, type, message);
                  }));
    connectSignal("error", G_CALLBACK(+[](SoupWebsocketConnection*, GError* error, gpointer p) {
                    auto* d = static_cast<SignalData*>(p);
                    if (auto conn = d->conn.lock()) {
                      if (!conn->ready.isCompleted())
                        conn->ready.completeError(ConnectionError(error ? error->message : "WebSocket error"));
                      // Spares stop() from waiting out doneLimit for a "done" after a failure.
                      // closed is left to the "closed" signal, which marks the real end.
                      conn->done.complete();
                    }
                  }));
    connectSignal("closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer p) {
                    auto* d = static_cast<SignalData*>(p);
                    if (auto conn = d->conn.lock())
                      conn->ended(std::make_exception_ptr(ConnectionError("WebSocket ditutup sebelum ready")));
                  }));
  }

  // Starts the handshake; `c->opened` completes when it is over.
  void open(const std::shared_ptr<Conn>& c, const std::vector<std::int64_t>& wordIds) {
    // An unusable address gives null. The failure goes through the same futures as a failed
    // handshake, so connect() needs no separate path.
    GPtr<SoupMessage> msg(soup_message_new("GET", uri.c_str()));
    if (!msg) {
      c->ended(std::make_exception_ptr(ConnectionError("alamat WebSocket tidak sah: " + uri)));
      c->opened.complete();
      return;
    }
    // Made once and reused for every page. A timeout of 0 turns off libsoup's socket timeout, so a
    // quiet connection stays up; readyLimit bounds the connect instead.
    if (!session) session.reset(soup_session_new_with_options("timeout", 0u, nullptr));
    // Carries the handshake's needs across the asynchronous call. The connection is held strongly
    // so that the callback can always complete its futures; the state is weak, so a handshake does
    // not keep the engine's state alive.
    struct Ctx {
      std::weak_ptr<State> state;
      std::shared_ptr<Conn> conn;
      std::string hello;
    };
    auto* ctx = new Ctx{weak_from_this(), c, remoteHello(options, wordIds)};
    soup_session_websocket_connect_async(
        session.get(), msg.get(), nullptr, nullptr, G_PRIORITY_DEFAULT, c->cancel.get(),
        +[](GObject* source, GAsyncResult* res, gpointer p) {
          std::unique_ptr<Ctx> ctx(static_cast<Ctx*>(p));
          GError* err = nullptr;
          GPtr<SoupWebsocketConnection> ws(soup_session_websocket_connect_finish(SOUP_SESSION(source), res, &err));
          auto& c = ctx->conn;
          auto s = ctx->state.lock();
          if (!ws) {
            std::string why = err ? err->message : "WebSocket gagal tersambung";
            if (err) g_error_free(err);
            c->ended(std::make_exception_ptr(ConnectionError(why)));
            c->opened.complete();
            return;
          }
          if (err) g_error_free(err);
          c->ws = std::move(ws);
          // Nobody wants this connection any more. Its handlers were never attached, so the
          // "closed" signal would not reach it; ended() is called by hand, or close() would wait
          // for closed in vain.
          if (!s || c->abandoned) {
            soup_websocket_connection_close(c->ws.get(), SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
            c->ended(std::make_exception_ptr(ConnectionError("WebSocket ditinggalkan")));
            c->opened.complete();
            return;
          }
          // Handlers go on before the hello is sent, so no answer can be missed. channel is set in
          // the same callback, which puts the hello ahead of any audio; feed() may then send
          // before "ready" has come.
          s->attach(c);
          s->channel = c;
          soup_websocket_connection_send_text(c->ws.get(), ctx->hello.c_str());
          c->opened.complete();
        },
        ctx);
  }

  // Closes a connection and waits until it has ended (a handshake under way is waited for first).
  static Task<void> close(std::shared_ptr<Conn> c) {
    if (!c->opened.isCompleted()) co_await awaitDone(c->opened.future());
    // No socket means the handshake failed, and there is nothing to close.
    if (!c->ws) co_return;
    if (c->open()) soup_websocket_connection_close(c->ws.get(), SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    if (!c->closed.isCompleted() && soup_websocket_connection_get_state(c->ws.get()) != SOUP_WEBSOCKET_STATE_CLOSED)
      co_await awaitDone(c->closed.future());
  }

  Task<void> connect(std::vector<std::int64_t> wordIds) {
    auto self = shared_from_this();
    auto c = std::make_shared<Conn>();
    lastVoicedSent.reset();
    connecting = c;
    open(c, wordIds);
    // The limit covers the handshake too: a service that never upgrades is as silent as one that
    // never says "ready".
    const auto failure = co_await attempt(withTimeout(awaitDone(c->ready.future()), readyLimit));
    if (connecting == c) connecting.reset();
    if (!failure) co_return;
    // A refused or silent session is not kept open.
    c->abandoned = true;
    // Ends a handshake still under way. If it has succeeded already, close() shuts the socket
    // instead.
    g_cancellable_cancel(c->cancel.get());
    if (channel == c) channel.reset();
    // Published so that a stop() arriving during this wait also waits for the connection to end.
    closing = c;
    co_await close(c);
    if (closing == c) closing.reset();
    // A stop during this connect ends it quietly.
    if (stopped) co_return;
    std::rethrow_exception(failure);
  }
};

// Optional fields are left out rather than sent as null or false: token and assignment_id when
// unset, app_build unless positive, personal unless true. The explicit array makes an empty word
// list go out as [], not null.
std::string remoteHello(const RemoteAlignmentOptions& o, const std::vector<std::int64_t>& wordIds) {
  json::Json hello = json::Json::object();
  if (o.token) hello["token"] = *o.token;
  if (o.appBuild > 0) hello["app_build"] = o.appBuild;
  json::Json session = json::Json::object();
  session["user_id"] = o.userId;
  session["page_start"] = o.pageStart;
  session["page_end"] = o.pageEnd;
  if (o.assignmentId) session["assignment_id"] = *o.assignmentId;
  if (o.personal) session["personal"] = true;
  hello["session"] = std::move(session);
  json::Json ids = json::Json::array();
  for (auto id : wordIds) ids.push_back(id);
  hello["expected_word_ids"] = std::move(ids);
  return hello.dump();
}

RemoteAlignmentEngine::RemoteAlignmentEngine(std::string uri, RemoteAlignmentOptions options)
    : s_(std::make_shared<State>()) {
  s_->uri = std::move(uri);
  s_->options = std::move(options);
}

// Makes a pending handshake give up. The connection itself stays alive in the callback's context
// until libsoup reports back.
RemoteAlignmentEngine::~RemoteAlignmentEngine() {
  if (s_->connecting) {
    s_->connecting->abandoned = true;
    g_cancellable_cancel(s_->connecting->cancel.get());
  }
}

Task<void> RemoteAlignmentEngine::start(std::vector<std::int64_t> wordIds) {
  // A local reference keeps the state alive while this coroutine is suspended, even if the engine
  // is destroyed meanwhile; anchor() and stop() do the same.
  auto s = s_;
  co_await s->connect(std::move(wordIds));
}

// Returns the same stream on every call, whether or not the audio was sent. Audio that arrives
// without an open connection is dropped, not queued.
Stream<WordHit> RemoteAlignmentEngine::feed(std::vector<std::uint8_t> pcm) {
  auto& s = *s_;
  auto c = s.channel;
  if (!c || !c->open()) return s.hits;  // re-anchoring, or the connection has died
  soup_websocket_connection_send_binary(c->ws.get(), pcm.data(), pcm.size());
  try {
    const TimePoint now = scheduler().now();
    if (!s.lastVoicedSent || now - *s.lastVoicedSent > voicedEvery) {
      // Recorded before voicedMs runs, so a callback that throws is not tried again until the
      // interval has passed. The audio has been sent by then, and the failure is swallowed.
      s.lastVoicedSent = now;
      json::Json v = json::Json::object();
      v["voiced_ms"] = s.options.voicedMs ? s.options.voicedMs() : 0;
      s.sendText(c, v);
    }
  } catch (const std::exception&) {
  }
  return s.hits;
}

Task<void> RemoteAlignmentEngine::anchor(std::vector<std::int64_t> wordIds) {
  auto s = s_;
  if (s->stopped) co_return;
  // Taken out before the wait, so audio fed during the close is dropped instead of going to the
  // old page.
  if (auto old = std::exchange(s->channel, nullptr)) {
    s->closing = old;
    try {
      co_await State::close(old);
    } catch (const std::exception&) {
    }
    if (s->closing == old) s->closing.reset();
  }
  // stop() may have run during the wait above; without this second check a new connection would
  // open after the session ended.
  if (s->stopped) co_return;
  co_await s->connect(std::move(wordIds));
}

Task<void> RemoteAlignmentEngine::stop() {
  auto s = s_;
  if (s->stopped) co_return;
  // Set before the first wait, so a connect() that fails because of the closing below sees it and
  // returns without an error.
  s->stopped = true;
  // A connection being opened (start or anchor) is waited for, then finished like any other.
  if (auto c = s->connecting; c && !c->opened.isCompleted()) co_await awaitDone(c->opened.future());
  // The connection stays open after the stop message, so the last hits can still come in until
  // "done" or doneLimit. Taking it out of channel first stops feed() from sending more audio.
  if (auto c = std::exchange(s->channel, nullptr)) {
    try {
      json::Json inner = json::Json::object();
      inner["voiced_ms"] = s->options.voicedMs ? s->options.voicedMs() : 0;
      json::Json v = json::Json::object();
      v["stop"] = std::move(inner);
      s->sendText(c, v);
    } catch (const std::exception&) {
    }
    try {
      co_await withTimeout(awaitDone(c->done.future()), doneLimit);
    } catch (const std::exception&) {
    }
    co_await State::close(c);
  }
  // A page change or failed connect may still be closing its own connection. The hit stream is
  // closed only after both have ended.
  if (auto old = s->closing) co_await State::close(old);
  s->hits.close();
  co_await hitsDelivered();
}

Stream<WordHit> RemoteAlignmentEngine::hits() { return s_->hits; }
// Tells that the socket is open, which can be true before the service has said "ready".
bool RemoteAlignmentEngine::connected() const { return s_->channel && s_->channel->open(); }
bool RemoteAlignmentEngine::stopped() const { return s_->stopped; }

}  // namespace td
