#include "alignment/reference_files.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <charconv>
#include <memory>

#include "core/completer.h"
#include "core/errors.h"
#include "core/gio_async.h"
#include "core/gobj.h"
#include "core/json.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/scheduler.h"

namespace td::reference {

std::string storedPath(const std::string& fileName) { return appSupportDirectory() + "/" + fileName; }

std::optional<std::string> readStored(const std::string& path) {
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
  static SoupSession* session = [] {
    return soup_session_new_with_options("max-conns-per-host", 6, "max-conns", 12, nullptr);
  }();
  return session;
}

}  // namespace

Task<std::string> fetchText(std::string url, std::string failPrefix, std::chrono::milliseconds limit) {
  GError* uriError = nullptr;
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &uriError);
  if (uriError) g_error_free(uriError);
  if (!uri) throw ArgumentError("alamat tidak sah: " + url);
  GPtr<SoupMessage> msg(soup_message_new_from_uri("GET", uri));
  g_uri_unref(uri);
  GPtr<GCancellable> cancellable(g_cancellable_new());
  auto timedOut = std::make_shared<bool>(false);
  Timer deadline(limit, [cancellable, timedOut] {
    *timedOut = true;
    g_cancellable_cancel(cancellable.get());
  });

  GPtr<GAsyncResult> res = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
    soup_session_send_and_read_async(plainSession(), msg.get(), G_PRIORITY_DEFAULT, cancellable.get(), cb, data);
  });
  deadline.cancel();
  GError* error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(plainSession(), res.get(), &error);
  if (!body) {
    std::string text = error ? error->message : "request failed";
    if (error) g_error_free(error);
    if (*timedOut) throw TimeoutException(limit.count(), "Future not completed");
    throw ConnectionError(text);
  }
  GBytesPtr owned(body);
  const guint status = soup_message_get_status(msg.get());
  if (status != 200)
    throw ApiStatusException(static_cast<int>(status), failPrefix + " (" + json::intText(status) + ")");
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));
  co_return std::string(data ? data : "", size);
}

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
