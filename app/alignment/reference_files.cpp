/*
 * Reads, replaces and deletes reference texts on disk, and downloads them over HTTP without
 * blocking the calling thread. A download sends the request, checks status and stated length, then
 * collects the body block by block under a size cap, with one timer cancelling whichever step is
 * pending. Failures after the response has started are held back until its stream is closed, and
 * only then thrown.
 */
#include "alignment/reference_files.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <charconv>
#include <memory>

#include "core/atomic_file.h"
#include "core/completer.h"
#include "core/errors.h"
#include "core/gio_async.h"
#include "core/gobj.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/scheduler.h"

namespace td::reference {

std::string storedPath(const std::string& fileName) { return appSupportDirectory() + "/" + fileName; }

std::optional<std::string> readStored(const std::string& path) {
  // Tested first so that a missing file gives nullopt, while a file that exists but cannot be read
  // throws.
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return std::nullopt;
  char* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    std::string msg = error ? error->message : "read failed";
    if (error) g_error_free(error);
    throw Exception(msg);
  }
  std::string text(contents, length);
  g_free(contents);
  return text;
}

void removeStored(const std::string& path) { g_remove(path.c_str()); }

void writeStored(const std::string& path, const std::string& text) { writeFileAtomically(path, text); }

namespace {

SoupSession* plainSession() {
  // Created on the first download and kept for the life of the process, so later downloads can
  // reuse its connections.
  static SoupSession* session = [] {
    return soup_session_new_with_options("max-conns-per-host", 6, "max-conns", 12, nullptr);
  }();
  return session;
}

}  // namespace

namespace {

Task<void> closeInput(GInputStream* in) {
  GPtr<GAsyncResult> r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
    // No cancellable is passed: after a timeout the download's own is already cancelled, and the
    // close must still run. Its errors are dropped, since the outcome is decided by then.
    g_input_stream_close_async(in, G_PRIORITY_DEFAULT, nullptr, cb, data);
  });
  g_input_stream_close_finish(in, r.get(), nullptr);
}

}  // namespace

Task<std::string> fetchText(std::string url, std::string failPrefix, std::chrono::milliseconds limit,
                            std::size_t maxBytes) {
  GError* uriError = nullptr;
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &uriError);
  if (uriError) g_error_free(uriError);
  if (!uri) throw ArgumentError("alamat tidak sah: " + url);
  GPtr<SoupMessage> msg(soup_message_new_from_uri("GET", uri));
  g_uri_unref(uri);
  GPtr<GCancellable> cancellable(g_cancellable_new());
  // A cancelled operation reports an ordinary GError; this flag is what lets failed() turn it into
  // a TimeoutException. It is shared because the timer's callback keeps its own copy.
  auto timedOut = std::make_shared<bool>(false);
  Timer deadline(limit, [cancellable, timedOut] {
    *timedOut = true;
    g_cancellable_cancel(cancellable.get());
  });
  // Takes ownership of the error and frees it, so callers must not use it afterwards.
  auto failed = [&](GError* error) -> std::exception_ptr {
    std::string text = error ? error->message : "request failed";
    if (error) g_error_free(error);
    if (*timedOut) return std::make_exception_ptr(TimeoutException(limit.count(), "Future not completed"));
    return std::make_exception_ptr(ConnectionError(text));
  };

  GPtr<GAsyncResult> res = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
    soup_session_send_async(plainSession(), msg.get(), G_PRIORITY_DEFAULT, cancellable.get(), cb, data);
  });
  GError* error = nullptr;
  GPtr<GInputStream> in(soup_session_send_finish(plainSession(), res.get(), &error));
  if (!in) std::rethrow_exception(failed(error));

  // Read up to the limit, never further: a stated length above it fails before the body is read.
  std::string text;
  // Kept instead of thrown, because the stream has to be closed with a co_await first. Once set,
  // it also keeps the read loop from starting.
  std::exception_ptr failure;
  const guint status = soup_message_get_status(msg.get());
  SoupMessageHeaders* headers = soup_message_get_response_headers(msg.get());
  if (status != 200) {
    failure = std::make_exception_ptr(
        ApiStatusException(static_cast<int>(status), failPrefix + " (" + json::intText(status) + ")"));
  } else if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
             static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)) > maxBytes) {
    failure = std::make_exception_ptr(ResponseTooLarge(maxBytes));
  }
  while (!failure) {
    GPtr<GAsyncResult> r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
      g_input_stream_read_bytes_async(in.get(), 64 * 1024, G_PRIORITY_DEFAULT, cancellable.get(), cb, data);
    });
    GError* readError = nullptr;
    GBytesPtr block(g_input_stream_read_bytes_finish(in.get(), r.get(), &readError));
    if (!block) {
      failure = failed(readError);
      break;
    }
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(block.get(), &size));
    // An empty block marks the end of the stream.
    if (size == 0) break;
    // Written as a subtraction so that the sum cannot overflow; text never exceeds maxBytes, so it
    // cannot wrap either. With a limit of 100 and 90 held, a block of 10 fits and one of 11 fails.
    if (size > maxBytes - text.size()) {
      failure = std::make_exception_ptr(ResponseTooLarge(maxBytes));
      break;
    }
    text.append(data, size);
  }
  deadline.cancel();
  co_await closeInput(in.get());
  if (failure) std::rethrow_exception(failure);
  co_return text;
}

// The digit check leaves from_chars to judge only the range. "-12" gives -12 and "007" gives 7;
// "", "-", "+5", "1 " and a number too large for long long give nullopt.
std::optional<long long> parseDecimalKey(const std::string& key) {
  if (key.empty()) return std::nullopt;
  const char* b = key.data();
  const char* e = b + key.size();
  const char* digits = *b == '-' ? b + 1 : b;
  if (digits == e) return std::nullopt;
  for (const char* p = digits; p != e; ++p)
    if (*p < '0' || *p > '9') return std::nullopt;
  long long v = 0;
  auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
  return v;
}

}  // namespace td::reference
