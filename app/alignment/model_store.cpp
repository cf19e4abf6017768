/*
 * Picks the speech-model file to use and fetches the current one when it is missing. A download
 * goes into a ".part" file, resumes from its length, and is renamed into place only after its
 * SHA-256 matches the expected digest. Callers that arrive during a download share its result
 * through inflight and inflightResult. This state and the settings in memory() are function
 * statics without a lock, so calls have to stay on one thread, where the coroutines give way at
 * each co_await. Digest and size overrides must be set before the download they are meant for.
 */
#include "alignment/model_store.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "core/attempt.h"
#include "core/completer.h"
#include "core/errors.h"
#include "core/gio_async.h"
#include "core/gobj.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/scheduler.h"

#if defined(TD_MODEL_SHA256_OF_SYNTH_MODEL)
#include "synth_model.h"
#define TD_MODEL_SHA256 TD_SYNTH_MODEL_SHA256
#define TD_MODEL_SIZE TD_SYNTH_MODEL_SIZE
#elif !defined(TD_MODEL_SHA256)
#define TD_MODEL_SHA256 ""
#endif
#if !defined(TD_MODEL_SIZE)
#define TD_MODEL_SIZE 0
#endif

namespace td {
namespace {

namespace fs = std::filesystem;

constexpr Millis kConnectLimit{30000};
constexpr gsize kBlock = 64 * 1024;
// Bounds silence on the socket, not the whole transfer: a stalled download fails, while a slow one
// that keeps moving may run on.
constexpr guint kIoInactivitySeconds = 60;

// resolvedVersion follows the latest choice made by ModelStore::file, while loadedVersion, when
// set, takes precedence in modelVersion. An unset digest or size falls back to the build's value.
struct Memory {
  std::string resolvedVersion = ModelStore::currentVersion;
  std::optional<std::string> loadedVersion;
  std::function<std::string()> baseUrlSource;
  std::optional<std::string> digest;
  std::optional<std::int64_t> size;
};
Memory& memory() {
  static Memory m;
  return m;
}

// Besides holding the listeners, the object's address identifies one run, which lets that run
// clear only its own inflight entry.
struct Download {
  std::vector<ModelStore::Progress> listeners;
};
std::shared_ptr<Download>& inflight() {
  static std::shared_ptr<Download> d;
  return d;
}
// Not cleared when a download ends, so it may be read only while inflight() is set.
Future<std::string>& inflightResult() {
  static Future<std::string> f;
  return f;
}

// Returns -1 when the size cannot be read, which keeps a missing file apart from an empty one.
std::int64_t sizeOf(const std::string& path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(n);
}
// An empty file counts as absent here but not in exists, so an empty earlier model is never chosen
// yet still gets deleted.
bool present(const std::string& path) { return sizeOf(path) > 0; }
bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}
void removeQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

std::string defaultBaseUrl() {
  const char* env = std::getenv("TADARIMA_BASE_URL");
  if (env && *env) return env;
  return TD_DEFAULT_BASE_URL;
}

std::string toDecimal(std::int64_t v) {
  // The longest 64-bit value, with its sign, takes 20 characters, so to_chars cannot run out of
  // room.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

// The whole text must be a number: "12x", "*", an empty string and a value beyond 64 bits all give
// nullopt.
std::optional<std::int64_t> parseDecimal(std::string_view s) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// "bytes START-END/TOTAL" or "bytes */TOTAL" (TOTAL may be "*").
struct ContentRange {
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> total;
};
ContentRange parseContentRange(const char* header) {
  ContentRange out;
  if (!header) return out;
  std::string_view v(header);
  if (!v.starts_with("bytes ")) return out;
  v.remove_prefix(6);
  const auto slash = v.find('/');
  if (slash == std::string_view::npos) return out;
  const auto range = v.substr(0, slash);
  out.total = parseDecimal(v.substr(slash + 1));
  if (const auto dash = range.find('-'); dash != std::string_view::npos)
    out.start = parseDecimal(range.substr(0, dash));
  return out;
}

std::string gerrorText(GError* e) { return e && e->message ? e->message : "unknown error"; }

// The download's own HTTP client: aborted and released whatever way the attempt ends.
struct Client {
  GPtr<SoupSession> session;
  Client() : session(soup_session_new_with_options("timeout", kIoInactivitySeconds, nullptr)) {}
  ~Client() {
    if (session) soup_session_abort(session.get());
  }
};

Task<void> closeInput(GInputStream* in) {
  GPtr<GAsyncResult> r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
    g_input_stream_close_async(in, G_PRIORITY_DEFAULT, nullptr, cb, data);
  });
  // The error is dropped because the bytes have already been read or are not wanted; a failed
  // close must not hide the real outcome.
  g_input_stream_close_finish(in, r.get(), nullptr);
}

// Unlike closeInput this throws, since a failed close can mean that written data did not reach the
// file.
Task<void> closeOutput(GOutputStream* out) {
  GPtr<GAsyncResult> r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
    g_output_stream_close_async(out, G_PRIORITY_DEFAULT, nullptr, cb, data);
  });
  GError* err = nullptr;
  if (!g_output_stream_close_finish(out, r.get(), &err)) {
    GErrorPtr owned(err);
    throw Exception("berkas model tidak dapat ditulis: " + gerrorText(err));
  }
}

// received includes the resumed bytes, so 50 of 200 reports 0.25 even if 40 were there before.
// With an unknown total (-1) the fraction stays 0.
void report(const std::shared_ptr<Download>& d, std::int64_t received, std::int64_t total) {
  const double fraction = total < 1 ? 0.0 : static_cast<double>(received) / static_cast<double>(total);
  auto listeners = d->listeners;  // a listener may add another caller's listener meanwhile
  for (auto& l : listeners) l(fraction, received, total);
}

// Sends the request; the connection must be made within 30 s (the transfer itself has no limit).
Task<GPtr<GInputStream>> send(SoupSession* session, SoupMessage* msg) {
  struct Watch {
    bool connected = false;
    bool timedOut = false;
  };
  auto watch = std::make_shared<Watch>();
  GPtr<GCancellable> cancellable(g_cancellable_new());
  // The signal closure owns this heap copy of the pointer and deletes it when it is destroyed. The
  // timer holds a copy of its own, so neither callback relies on the coroutine's locals.
  auto* slot = new std::shared_ptr<Watch>(watch);
  g_signal_connect_data(
      msg, "network-event", G_CALLBACK(+[](SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer data) {
        if (event == G_SOCKET_CLIENT_COMPLETE) (*static_cast<std::shared_ptr<Watch>*>(data))->connected = true;
      }),
      slot, +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Watch>*>(data); }, GConnectFlags(0));
  Timer limit(kConnectLimit, [watch, cancellable] {
    // Once connected, a server that is slow to answer is left to the session's inactivity timeout.
    if (watch->connected) return;
    watch->timedOut = true;
    g_cancellable_cancel(cancellable.get());
  });

  GPtr<GAsyncResult> r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
    soup_session_send_async(session, msg, G_PRIORITY_DEFAULT, cancellable.get(), cb, data);
  });
  limit.cancel();
  GError* err = nullptr;
  GInputStream* in = soup_session_send_finish(session, r.get(), &err);
  if (!in) {
    GErrorPtr owned(err);
    // The timer's cancellation comes back as a plain "cancelled" error, so the flag is needed to
    // report it as a timeout.
    if (watch->timedOut) throw ConnectionError("Connection timed out");
    throw ConnectionError(gerrorText(err));
  }
  co_return GPtr<GInputStream>(in);
}

// More bytes than the model has: the answer is not the model, and nothing of it is kept.
struct TooLong : StateError {
  explicit TooLong(std::int64_t length)
      : StateError("unduh model melebihi ukurannya (" + toDecimal(length) + "/" +
                   toDecimal(ModelStore::expectedSize()) + ") — coba lagi") {}
};

// Appends the body to the partial file block by block, up to `limit` bytes in all (none when below
// 1). What was written stays on any failure but TooLong.
Task<void> receive(GInputStream* in, const std::string& part, std::int64_t offset, std::int64_t total,
                   std::int64_t limit, const std::shared_ptr<Download>& d) {
  GPtr<GFile> file(g_file_new_for_path(part.c_str()));
  GError* err = nullptr;
  GPtr<GOutputStream> out(G_OUTPUT_STREAM(g_file_append_to(file.get(), G_FILE_CREATE_PRIVATE, nullptr, &err)));
  if (!out) {
    GErrorPtr owned(err);
    throw Exception("berkas model tidak dapat ditulis: " + gerrorText(err));
  }
  std::int64_t received = offset;
  // A co_await is not allowed inside a catch handler. The exception is therefore parked here, the
  // output closed, and the exception rethrown afterwards.
  std::exception_ptr failure;
  try {
    for (;;) {
      GPtr<GAsyncResult> r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
        g_input_stream_read_bytes_async(in, kBlock, G_PRIORITY_DEFAULT, nullptr, cb, data);
      });
      GError* readErr = nullptr;
      GBytesPtr block(g_input_stream_read_bytes_finish(in, r.get(), &readErr));
      if (!block) {
        GErrorPtr owned(readErr);
        throw ConnectionError(gerrorText(readErr));
      }
      gsize size = 0;
      const void* bytes = g_bytes_get_data(block.get(), &size);
      if (size == 0) break;
      // Checked before the write: with a limit of 100 and 90 received, a block of 20 throws for
      // 110 and the file stays at 90.
      if (limit > 0 && received + static_cast<std::int64_t>(size) > limit)
        throw TooLong(received + static_cast<std::int64_t>(size));
      // The write uses the block's memory without copying it, so block has to stay alive until the
      // await returns.
      GPtr<GAsyncResult> w = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
        g_output_stream_write_all_async(out.get(), bytes, size, G_PRIORITY_DEFAULT, nullptr, cb, data);
      });
      GError* writeErr = nullptr;
      if (!g_output_stream_write_all_finish(out.get(), w.get(), nullptr, &writeErr)) {
        GErrorPtr owned(writeErr);
        throw Exception("berkas model tidak dapat ditulis: " + gerrorText(writeErr));
      }
      received += static_cast<std::int64_t>(size);
      report(d, received, total);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    co_await closeOutput(out.get());
  } catch (...) {
    // The first failure is kept, because a close error after it is usually only a consequence.
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

// Renames a verified partial file into place; false (and the part deleted) when its digest is wrong.
Task<bool> acceptPart(const std::string& part, const std::string& target) {
  // The whole file is hashed rather than just the new bytes, because a resumed part may hold data
  // from an earlier run.
  const std::string digest = co_await ModelStore::sha256OfFile(part);
  if (digest != ModelStore::expectedDigest()) {
    removeQuietly(part);
    co_return false;
  }
  // Both paths are in the same directory, so the rename replaces the target in one step and
  // currentPath never shows a half-written model.
  if (g_rename(part.c_str(), target.c_str()) != 0)
    throw Exception("berkas model tidak dapat dipasang: " + std::string(g_strerror(errno)));
  co_return true;
}

[[noreturn]] void failCorrupt() { throw StateError("model rusak (hash tidak cocok) — coba unduh lagi"); }

// Each round asks for the bytes after the existing part, sorts the answer by status and range, and
// then judges the part as it stands, starts over, or receives the rest. It returns the final path
// or throws.
Task<std::string> downloadCurrent(std::shared_ptr<Download> d) {
  const std::string target = ModelStore::currentPath();
  const std::string part = ModelStore::partPath();
  const std::string url = (memory().baseUrlSource ? memory().baseUrlSource() : defaultBaseUrl()) +
                          ModelStore::remotePath;
  g_mkdir_with_parents(appSupportDirectory().c_str(), 0700);

  // A second round only after a partial file was found unusable and deleted: it starts from 0.
  for (int round = 0;; ++round) {
    std::int64_t offset = std::max<std::int64_t>(sizeOf(part), 0);
    // Declared before the message and the stream, so it is destroyed after them; a fresh one is
    // made for each round.
    Client client;
    GPtr<SoupMessage> msg(soup_message_new("GET", url.c_str()));
    if (!msg) throw ArgumentError("alamat model tidak sah: " + url);
    if (offset > 0)
      soup_message_headers_append(soup_message_get_request_headers(msg.get()), "range",
                                  ("bytes=" + toDecimal(offset) + "-").c_str());

    GPtr<GInputStream> in = co_await send(client.session.get(), msg.get());
    const int status = static_cast<int>(soup_message_get_status(msg.get()));
    SoupMessageHeaders* headers = soup_message_get_response_headers(msg.get());
    const ContentRange range = parseContentRange(soup_message_headers_get_one(headers, "Content-Range"));

    // The part already holds the whole file (or more): it is judged as it stands.
    const bool partComplete = offset > 0 && (status == 416 || (status == 206 && range.total && offset >= *range.total));
    if (partComplete) {
      co_await closeInput(in.get());
      if (co_await acceptPart(part, target)) co_return target;
      // acceptPart has deleted the part, so the next round finds offset 0 and sends no range
      // header.
      if (round == 0) continue;
      failCorrupt();
    }
    if (status != 200 && status != 206) {
      co_await closeInput(in.get());
      // The part is left alone, so a later call can still resume from it.
      throw Exception("unduh model gagal (" + toDecimal(status) + ")");
    }
    if (status == 206 && range.start && *range.start != offset) {
      // Appending a range that starts elsewhere would corrupt the part.
      co_await closeInput(in.get());
      removeQuietly(part);
      if (round == 0) continue;
      throw Exception("unduh model gagal (" + toDecimal(status) + ")");
    }
    // A 200 means the server ignored the range and sends the file from its start. The part is
    // emptied, since receive appends.
    if (status == 200 && offset > 0) {
      std::error_code ec;
      fs::resize_file(part, 0, ec);
      offset = 0;
    }

    std::int64_t total = -1;
    // The content length covers only this answer's body: resuming at 300 with 700 to come gives
    // 1000. Without a length, total stays -1 and the completeness check below is skipped.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
      total = offset + static_cast<std::int64_t>(soup_message_headers_get_content_length(headers));

    // What the answer claims is checked before a byte is written, what it sends as it arrives.
    const std::int64_t limit = ModelStore::expectedSize();
    // A 206 may state the full size in its range as well as through its length; the larger claim
    // is held against the limit.
    const std::int64_t claimed = std::max(total, status == 206 && range.total ? *range.total : -1);
    std::exception_ptr tooLong;
    if (limit > 0 && claimed > limit) {
      tooLong = std::make_exception_ptr(TooLong(claimed));
    } else {
      try {
        co_await receive(in.get(), part, offset, total, limit, d);
      } catch (const TooLong&) {
        tooLong = std::current_exception();
      }
    }
    if (tooLong) {
      // receive has closed its output by now. Deleting the part keeps the next attempt from
      // resuming an answer that was not the model.
      removeQuietly(part);
      std::rethrow_exception(tooLong);
    }
    co_await closeInput(in.get());

    const std::int64_t length = std::max<std::int64_t>(sizeOf(part), 0);
    // A short part is not deleted, so the next call continues from this length.
    if (total > 0 && length != total)
      throw StateError("unduh model belum utuh (" + toDecimal(length) + "/" + toDecimal(total) + ") — coba lagi");
    if (co_await acceptPart(part, target)) co_return target;
    failCorrupt();
  }
}

// One download at a time: a caller arriving while one runs joins it (and gets its progress too).
Task<std::string> download(ModelStore::Progress onProgress) {
  if (!inflight()) {
    auto d = std::make_shared<Download>();
    if (onProgress) d->listeners.push_back(std::move(onProgress));
    inflight() = d;
    auto run = [](std::shared_ptr<Download> d) -> Task<std::string> {
      std::optional<std::string> path;
      // attempt hands the exception back as a value, so the inflight entry is cleared on failure
      // as well as on success, and a later call can start afresh.
      const auto failure = co_await attempt(downloadCurrent(d), path);
      if (inflight() == d) inflight().reset();
      if (failure) std::rethrow_exception(failure);
      co_return std::move(*path);
    };
    auto result = share(run(d));
    // If the run has already ended by this point, inflight is empty and there is nothing to join,
    // so its result is not stored.
    if (inflight() == d) inflightResult() = result;
    co_return co_await result;
  }
  if (onProgress) inflight()->listeners.push_back(std::move(onProgress));
  auto result = inflightResult();
  co_return co_await result;
}

}  // namespace

std::string modelVersion() {
  const auto& m = memory();
  return m.loadedVersion ? *m.loadedVersion : m.resolvedVersion;
}

std::string ModelStore::currentPath() { return appSupportDirectory() + "/" + currentName; }
std::string ModelStore::earlierPath() { return appSupportDirectory() + "/" + earlierName; }
std::string ModelStore::partPath() { return currentPath() + ".part"; }

// Only the file name counts, not the directory, and any name other than the earlier one is taken
// as the current version.
std::string ModelStore::versionFor(const std::string& path) {
  return fs::path(path).filename() == earlierName ? earlierVersion : currentVersion;
}

// Prefers the current model and falls back to the earlier one. With neither present it returns the
// current path, so the result need not exist; isReady tests that. As a side effect it updates the
// version that modelVersion reports while no model is loaded.
std::string ModelStore::file() {
  std::string chosen = currentPath();
  if (!present(chosen) && present(earlierPath())) chosen = earlierPath();
  memory().resolvedVersion = versionFor(chosen);
  return chosen;
}

bool ModelStore::isReady() { return present(file()); }

// An earlier model is enough to return at once; replacing it is left to upgradeInBackground.
Task<std::string> ModelStore::ensure(Progress onProgress) {
  if (isReady()) co_return file();
  co_return co_await download(std::move(onProgress));
}

// The earlier file is removed only by a call that already finds the current one in place. A call
// that downloads leaves it there, as it may still be in use, and a later call deletes it. With
// neither file present nothing is fetched, which leaves a first download to ensure.
Task<void> ModelStore::upgradeInBackground() {
  if (present(currentPath())) {
    if (exists(earlierPath())) {
      std::error_code ec;
      fs::remove(earlierPath(), ec);
      if (ec) throw Exception("berkas model lama tidak dapat dihapus: " + ec.message());
      logLine("[model]", "v3 aktif, berkas v2 dihapus");
    }
    co_return;
  }
  if (!present(earlierPath())) co_return;
  logLine("[model]", "unduh v3 di latar (v2 tetap dipakai)");
  try {
    co_await download({});
    logLine("[model]", "v3 siap, aktif di start berikutnya");
  } catch (const std::exception& e) {
    logLine("[model]", std::string("unduh v3 belum selesai: ") + e.what());
  }
}

// nullopt means no model is loaded, and modelVersion goes back to the version of the file last
// chosen.
void ModelStore::setLoadedModel(std::optional<std::string> path) {
  if (path)
    memory().loadedVersion = versionFor(*path);
  else
    memory().loadedVersion.reset();
}

// The source is called at the start of each download, so a changed address applies to the next
// one. An empty function restores the default.
void ModelStore::setBaseUrlSource(std::function<std::string()> source) { memory().baseUrlSource = std::move(source); }

void ModelStore::setExpectedDigest(std::optional<std::string> digest) { memory().digest = std::move(digest); }

void ModelStore::setExpectedSize(std::optional<std::int64_t> bytes) { memory().size = bytes; }

// A value of 0 or less switches off the length limit in downloadCurrent and receive.
std::int64_t ModelStore::expectedSize() {
  return memory().size ? *memory().size : static_cast<std::int64_t>(TD_MODEL_SIZE);
}

// Lowercased because GLib writes checksums in lowercase hex and acceptPart compares the strings
// exactly.
std::string ModelStore::expectedDigest() {
  std::string d = memory().digest ? *memory().digest : std::string(TD_MODEL_SHA256);
  for (auto& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return d;
}

// Takes the path by value so the coroutine owns it across its awaits. Reading block by block keeps
// memory use flat and lets the main loop run between reads.
Task<std::string> ModelStore::sha256OfFile(std::string path) {
  GPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GError* err = nullptr;
  GPtr<GInputStream> in(G_INPUT_STREAM(g_file_read(file.get(), nullptr, &err)));
  if (!in) {
    GErrorPtr owned(err);
    throw Exception("berkas model tidak dapat dibaca: " + gerrorText(err));
  }
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
  for (;;) {
    GPtr<GAsyncResult> r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
      g_input_stream_read_bytes_async(in.get(), 1024 * 1024, G_PRIORITY_DEFAULT, nullptr, cb, data);
    });
    GError* readErr = nullptr;
    GBytesPtr block(g_input_stream_read_bytes_finish(in.get(), r.get(), &readErr));
    if (!block) {
      GErrorPtr owned(readErr);
      throw Exception("berkas model tidak dapat dibaca: " + gerrorText(readErr));
    }
    gsize size = 0;
    const auto* bytes = static_cast<const guchar*>(g_bytes_get_data(block.get(), &size));
    if (size == 0) break;
    g_checksum_update(sum.get(), bytes, static_cast<gssize>(size));
  }
  co_await closeInput(in.get());
  // The text belongs to the checksum, so it is copied before sum frees it.
  co_return std::string(g_checksum_get_string(sum.get()));
}

}  // namespace td
