#pragma once
// Awaiting a GIO *_async / *_finish pair:
//   GPtr<GAsyncResult> r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
//     soup_session_send_async(session, msg, G_PRIORITY_DEFAULT, cancellable, cb, data);
//   });
//   GInputStream* in = soup_session_send_finish(session, r.get(), &error);
// The coroutine resumes from the GIO callback on the main context.
#include <gio/gio.h>

#include <coroutine>
#include <utility>

#include "core/gobj.h"

namespace td {

template <typename Start>
struct GioAwaiter {
  Start start;
  std::coroutine_handle<> handle;
  GPtr<GAsyncResult> result;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    handle = h;
    start(&GioAwaiter::ready, this);
  }
  GPtr<GAsyncResult> await_resume() { return std::move(result); }

  static void ready(GObject*, GAsyncResult* res, gpointer data) {
    auto* self = static_cast<GioAwaiter*>(data);
    self->result = GPtr<GAsyncResult>::ref(res);
    self->handle.resume();
  }
};

template <typename Start>
GioAwaiter<Start> gioAsync(Start start) {
  return GioAwaiter<Start>{std::move(start), {}, {}};
}

}  // namespace td
