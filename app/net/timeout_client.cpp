/*
 * Puts a time limit on the wait for an answer and on each read of its body, around another client.
 * send() and TimedBody::next() both go through race(), where a timer and the task compete to fill
 * one completer. They share one guard per request, whose cancellable replaces the caller's, so a
 * lapse in either place cancels the whole exchange.
 */
#include "core/completer.h"
#include "core/gobj.h"
#include "net/net.h"

namespace td {

namespace {

struct Link {
  GCancellable* source = nullptr;
  gulong handler = 0;
  ~Link() {
    if (source && handler) g_cancellable_disconnect(source, handler);
    if (source) g_object_unref(source);
  }
};

// Our own cancellable, cancelled with the caller's, so that a lapsed limit can stop the request.
struct Guard {
  GPtr<GCancellable> own{g_cancellable_new()};
  Link link;
  explicit Guard(GCancellable* outer) {
    if (!outer) return;
    link.source = G_CANCELLABLE(g_object_ref(outer));
    // If the outer one is already cancelled, this calls back at once and returns 0: own starts out
    // cancelled and ~Link has no handler to disconnect.
    link.handler = g_cancellable_connect(outer, G_CALLBACK(+[](GCancellable*, gpointer t) {
                                           g_cancellable_cancel(G_CANCELLABLE(t));
                                         }),
                                         g_object_ref(own.get()), g_object_unref);
  }
};

// Awaits `task` for at most `limit`; past that cancels `guard` and fails with a time-out. With
// `restart`, calling it starts the limit again.
template <typename T>
Task<T> race(Task<T> task, Millis limit, std::shared_ptr<Guard> guard, std::string what,
             std::shared_ptr<std::function<void()>> restart = nullptr) {
  Completer<T> c;
  auto timer = std::make_shared<Timer>();
  std::function<void()> lapse = [c, guard, what = std::move(what)]() mutable {
    // The time-out goes in before the cancel, whose own failure could otherwise become the result.
    c.completeError(TimeoutException(what));
    g_cancellable_cancel(guard->own.get());
  };
  timer->start(limit, lapse);
  if (restart) {
    // Weak, because the request may keep this hook after race() has ended; a late call then does
    // nothing.
    std::weak_ptr<Timer> weak = timer;
    *restart = [weak, limit, lapse] {
      if (auto t = weak.lock(); t && t->active()) t->start(limit, lapse);
    };
  }
  // Runs detached, so a lapse need not wait for the task to unwind. Task and completer are
  // arguments because captures would die with the temporary lambda.
  spawn(
      [](Task<T> t, Completer<T> c) -> Task<void> {
        try {
          c.complete(co_await t);
        } catch (...) {
          c.completeError(std::current_exception());
        }
      }(std::move(task), c),
      "[net]");
  co_return co_await c.future();
}

class TimedBody : public BodyStream {
public:
  TimedBody(std::shared_ptr<BodyStream> inner, Millis limit, std::shared_ptr<Guard> guard)
      : inner_(std::move(inner)), limit_(limit), guard_(std::move(guard)) {}
  ~TimedBody() override { close(); }
  Task<std::optional<std::string>> next() override {
    return race(inner_->next(), limit_, guard_, stalledBodyText(limit_));
  }
  void close() override { inner_->close(); }

private:
  std::shared_ptr<BodyStream> inner_;
  Millis limit_;
  std::shared_ptr<Guard> guard_;
};

}  // namespace

TimeoutClient::TimeoutClient(std::shared_ptr<Client> inner, Millis limit) : inner_(std::move(inner)), limit_(limit) {}

Task<StreamedResponse> TimeoutClient::send(HttpRequest request) {
  auto inner = inner_;
  const Millis limit = limit_;
  auto guard = std::make_shared<Guard>(request.cancellable);
  request.cancellable = guard->own.get();
  auto restart = std::make_shared<std::function<void()>>();
  // Each piece written restarts the limit, so a long upload that keeps moving is not cut. The
  // function is empty until race() fills it.
  request.onBodyWritten = [restart, outer = std::move(request.onBodyWritten)] {
    if (*restart) (*restart)();
    if (outer) outer();
  };
  auto r = co_await race(inner->send(std::move(request)), limit, guard, noAnswerText(limit), restart);
  if (r.body) r.body = std::make_shared<TimedBody>(r.body, limit, guard);
  co_return r;
}

void TimeoutClient::close() { inner_->close(); }

}  // namespace td
