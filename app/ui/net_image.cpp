#include "ui/net_image.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdkmm/general.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <deque>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/completer.h"
#include "core/errors.h"
#include "core/gobj.h"
#include "core/json.h"
#include "core/log.h"
#include "net/net.h"
#include "ui/off_main.h"

namespace td::ui {

namespace {

// Decoded pictures are scaled to at most this on their long side: no widget draws more.
constexpr int kMaxDrawnSide = 4096;
// What the decoded pictures of a run may hold in memory.
constexpr std::size_t kMemoryBudget = std::size_t(96) << 20;

std::string lower(std::string s) {
  for (char& c : s) c = g_ascii_tolower(c);
  return s;
}

struct Origin {
  std::string scheme, host;
  int port = 0;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  Origin o;
  o.scheme = lower(g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "");
  o.host = lower(g_uri_get_host(uri) ? g_uri_get_host(uri) : "");
  o.port = g_uri_get_port(uri);
  g_uri_unref(uri);
  if (o.port < 0) o.port = o.scheme == "https" ? 443 : o.scheme == "http" ? 80 : -1;
  return o;
}

// http and https with a host, nothing else (file:, data:, ftp:, ...).
Origin webOrigin(const std::string& url) {
  auto o = originOf(url);
  if (!o || (o->scheme != "http" && o->scheme != "https") || o->host.empty())
    throw Exception("Alamat gambar tidak didukung");
  return *o;
}

bool isPublicV4(const guint8* b) {
  if (b[0] == 0 || b[0] == 10 || b[0] == 127) return false;
  if (b[0] == 100 && (b[1] & 0xC0) == 64) return false;  // shared address space
  if (b[0] == 169 && b[1] == 254) return false;
  if (b[0] == 172 && (b[1] & 0xF0) == 16) return false;
  if (b[0] == 192 && b[1] == 168) return false;
  if (b[0] == 192 && b[1] == 0 && b[2] == 0) return false;
  if (b[0] == 198 && (b[1] & 0xFE) == 18) return false;  // benchmarking
  if (b[0] >= 224) return false;                         // multicast, reserved, broadcast
  return true;
}

bool isPublic(GInetAddress* a) {
  if (g_inet_address_get_is_any(a) || g_inet_address_get_is_loopback(a) || g_inet_address_get_is_link_local(a) ||
      g_inet_address_get_is_site_local(a) || g_inet_address_get_is_multicast(a))
    return false;
  const guint8* b = g_inet_address_to_bytes(a);
  if (g_inet_address_get_family(a) == G_SOCKET_FAMILY_IPV4) return isPublicV4(b);
  static constexpr guint8 kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::equal(kMapped, kMapped + 12, b)) return isPublicV4(b + 12);
  if ((b[0] & 0xFE) == 0xFC) return false;  // unique local
  return true;
}

// A loopback or private address only for the configured service's own origin, since the demo
// service runs on this machine. An address given as such, or a "localhost" name, is refused before
// anything is sent; the address a name leads to is checked where the connection is made (the rule
// returned here), so a name answering one address to a check and another to the connection gains
// nothing. An empty rule: any address.
std::function<bool(GInetAddress*)> addressRule(const Origin& o) {
  auto base = originOf(baseUrl());
  if (base && *base == o) return {};
  const std::string refused = "Alamat gambar tidak diizinkan";
  if (GInetAddress* literal = g_inet_address_new_from_string(o.host.c_str())) {
    GPtr<GInetAddress> owned(literal);
    if (!isPublic(literal)) throw Exception(refused);
  }
  if (o.host == "localhost" || g_str_has_suffix(o.host.c_str(), ".localhost")) throw Exception(refused);
  return [](GInetAddress* a) { return isPublic(a); };
}

bool withinBounds(int width, int height) {
  return width > 0 && height > 0 && width <= NetImageLoader::kMaxSide && height <= NetImageLoader::kMaxSide &&
         std::int64_t(width) * height <= NetImageLoader::kMaxPixels;
}

std::atomic<void (*)(NetImageLoader::DecodeStep)> decodeHook{nullptr};

void noteDecode(NetImageLoader::DecodeStep step) {
  if (auto hook = decodeHook.load()) hook(step);
}

// A pixbuf loader that refuses a canvas beyond the bounds from its declared size, before it is
// allocated (the loader's own scaling lowers only its output: the decoder still allocates what the
// header declares), and that is always closed (GdkPixbuf complains about one that is not).
class Decoder {
public:
  Decoder() : loader_(gdk_pixbuf_loader_new()) {
    g_signal_connect(loader_.get(), "size-prepared", G_CALLBACK(&Decoder::onSizePrepared), this);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() {
    if (!closed_) gdk_pixbuf_loader_close(loader_.get(), nullptr);
    loader_.reset();
    noteDecode(NetImageLoader::DecodeStep::freed);
  }
  // False once the bytes are no picture or declare too large a canvas (then stop writing).
  bool write(const void* data, std::size_t size) {
    if (failed_ || tooLarge_) return false;
    failed_ = !gdk_pixbuf_loader_write(loader_.get(), static_cast<const guchar*>(data), size, nullptr);
    return !failed_ && !tooLarge_;
  }
  bool tooLarge() const { return tooLarge_; }
  // The picture, the right way up; null when the bytes are none or too large (see tooLarge()).
  GPtr<GdkPixbuf> finish() {
    closed_ = true;
    const bool ok = gdk_pixbuf_loader_close(loader_.get(), nullptr) && !failed_ && !tooLarge_;
    GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader_.get()) : nullptr;
    if (!pb) return {};
    // A format that declares no size before decoding is held to the same bounds after it.
    if (!withinBounds(gdk_pixbuf_get_width(pb), gdk_pixbuf_get_height(pb))) {
      tooLarge_ = true;
      return {};
    }
    return GPtr<GdkPixbuf>(gdk_pixbuf_apply_embedded_orientation(pb));
  }

private:
  static void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer self) {
    noteDecode(NetImageLoader::DecodeStep::sized);
    if (!withinBounds(width, height)) {
      static_cast<Decoder*>(self)->tooLarge_ = true;
      // A size of 0 × 0 makes the decoders stop before they allocate anything.
      gdk_pixbuf_loader_set_size(loader, 0, 0);
      return;
    }
    const int side = std::max(width, height);
    if (side <= kMaxDrawnSide) return;
    const double f = double(kMaxDrawnSide) / side;
    gdk_pixbuf_loader_set_size(loader, std::max(1, int(width * f)), std::max(1, int(height * f)));
  }

  GPtr<GdkPixbufLoader> loader_;
  bool closed_ = false;
  bool failed_ = false;
  bool tooLarge_ = false;
};

}  // namespace

// What the service said of a picture it served: the validators of a conditional request (ETag,
// Last-Modified) and how long it may be used without asking (Cache-Control).
struct NetImageLoader::Validators {
  std::string etag;
  std::string lastModified;
  std::int64_t storedMs = 0;  // when the service last vouched for the bytes
  std::optional<std::int64_t> maxAgeS;
  bool noCache = false;  // ask before every use: once a run, whatever the max-age
  bool noStore = false;  // kept in memory only
};

struct NetImageLoader::Loaded {
  Picture picture;
  std::string bytes;  // as served (a picture from the network)
  Validators validators;
  bool fromDisk = false;
  bool notModified = false;  // a 304 to a conditional request
};

namespace {

using Validators = NetImageLoader::Validators;

// A cache file: this line, a line of JSON with the validators, then the picture's bytes. A file
// without it (an earlier version's) is the picture alone, with nothing to ask with.
constexpr std::string_view kCacheMagic = "TDIMG1\n";
constexpr std::size_t kHeaderLimit = 4096;
// Validators longer than this, or with bytes a header cannot carry, are not kept.
constexpr std::size_t kValidatorLimit = 256;
constexpr std::int64_t kMaxAgeLimitS = std::int64_t(10) * 365 * 24 * 3600;

std::string asValidator(const std::string& v) {
  if (v.empty() || v.size() > kValidatorLimit) return {};
  for (unsigned char c : v)
    if (c < 0x20 || c > 0x7E) return {};
  return v;
}

Validators validatorsOf(const StreamedResponse& head) {
  Validators v;
  v.etag = asValidator(head.header("ETag"));
  v.lastModified = asValidator(head.header("Last-Modified"));
  v.storedMs = epochMillis();
  std::string control = lower(head.header("Cache-Control"));
  std::size_t at = 0;
  while (at <= control.size()) {
    std::size_t end = control.find(',', at);
    if (end == std::string::npos) end = control.size();
    std::string token = control.substr(at, end - at);
    token.erase(0, token.find_first_not_of(" \t"));
    token.erase(token.find_last_not_of(" \t") + 1);
    if (token == "no-cache") v.noCache = true;
    if (token == "no-store") v.noStore = true;
    if (token.rfind("max-age=", 0) == 0) {
      std::int64_t age = 0;
      const char* first = token.data() + 8;
      const char* last = token.data() + token.size();
      auto [p, ec] = std::from_chars(first, last, age);
      if (ec == std::errc() && p == last && age >= 0) v.maxAgeS = std::min(age, kMaxAgeLimitS);
    }
    at = end + 1;
  }
  return v;
}

// A 304 vouches for the bytes again, with what it says anew.
void renew(Validators& known, const Validators& answered) {
  if (!answered.etag.empty()) known.etag = answered.etag;
  if (!answered.lastModified.empty()) known.lastModified = answered.lastModified;
  known.storedMs = answered.storedMs;
  if (answered.maxAgeS) known.maxAgeS = answered.maxAgeS;
  known.noCache = answered.noCache;
}

// Whether the copy may be used this run without asking.
bool fresh(const Validators& v) { return !v.noCache && v.maxAgeS && epochMillis() - v.storedMs < *v.maxAgeS * 1000; }

std::string headerOf(const Validators& v) {
  json::Json line = json::Json::object();
  if (!v.etag.empty()) line["etag"] = v.etag;
  if (!v.lastModified.empty()) line["last_modified"] = v.lastModified;
  line["stored_ms"] = v.storedMs;
  if (v.maxAgeS) line["max_age"] = *v.maxAgeS;
  if (v.noCache) line["no_cache"] = true;
  return std::string(kCacheMagic) + line.dump() + "\n";
}

Validators readHeader(std::string_view line) {
  Validators v;
  const json::Json doc = json::parse(line);
  if (!doc.is_object()) return v;
  auto text = [&](const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? asValidator(it->get<std::string>()) : std::string();
  };
  v.etag = text("etag");
  v.lastModified = text("last_modified");
  if (auto it = doc.find("stored_ms"); it != doc.end() && it->is_number_integer()) v.storedMs = it->get<std::int64_t>();
  if (auto it = doc.find("max_age"); it != doc.end() && it->is_number_integer())
    v.maxAgeS = std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, kMaxAgeLimitS);
  if (auto it = doc.find("no_cache"); it != doc.end() && it->is_boolean()) v.noCache = it->get<bool>();
  return v;
}

// The cache file's parts: its validators and where the picture's bytes begin; none for a header
// that cannot be read.
std::optional<std::pair<Validators, std::size_t>> splitCached(const std::string& data) {
  if (data.compare(0, kCacheMagic.size(), kCacheMagic) != 0) return std::pair{Validators{}, std::size_t(0)};
  const std::size_t end = data.find('\n', kCacheMagic.size());
  if (end == std::string::npos || end - kCacheMagic.size() > kHeaderLimit) return std::nullopt;
  try {
    return std::pair{readHeader(std::string_view(data).substr(kCacheMagic.size(), end - kCacheMagic.size())), end + 1};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string readFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ok = in.good() || in.eof();
  return data;
}

struct Cached {
  GPtr<GdkPixbuf> picture;
  Validators validators;
};

// Worker side: the cached picture of `path` with its validators, or no picture (absent, too large a
// file or canvas, not a picture: then the file goes, never inflated). A hit counts as a use for the
// trimming.
Cached readCached(const std::string& path) {
  GStatBuf st;
  if (g_stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (std::uint64_t(st.st_size) > NetImageLoader::kMaxBytes + kCacheMagic.size() + kHeaderLimit + 1) {
    g_unlink(path.c_str());
    return {};
  }
  bool ok = false;
  const std::string data = readFile(path, ok);
  Cached out;
  auto parts = ok ? splitCached(data) : std::nullopt;
  if (parts) {
    Decoder d;
    const std::size_t from = parts->second;
    if (d.write(data.data() + from, data.size() - from)) out.picture = d.finish();
    out.validators = std::move(parts->first);
  }
  if (!out.picture) {
    g_unlink(path.c_str());
    return {};
  }
  g_utime(path.c_str(), nullptr);
  return out;
}

// Writer side: `header` and `bytes` under `path`, through a temporary name in the same folder, so no
// half-written file ever stands under the final name; then the folder is trimmed.
void writeCached(const std::string& path, const std::string& header, std::string_view bytes) {
  const std::string dir = NetImageLoader::cacheDirectory();
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    logLine("[image]", "cache folder cannot be created");
    return;
  }
  std::string tmpl = dir + "/.tmp-XXXXXX";
  int fd = g_mkstemp_full(tmpl.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    logLine("[image]", "cache file cannot be created");
    return;
  }
  auto writeAll = [fd](std::string_view part) {
    std::size_t done = 0;
    while (done < part.size()) {
      ssize_t n = ::write(fd, part.data() + done, part.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += std::size_t(n);
    }
    return done == part.size();
  };
  const bool written = writeAll(header) && writeAll(bytes);
  const bool ok = ::close(fd) == 0 && written;
  if (!ok || g_rename(tmpl.c_str(), path.c_str()) != 0) {
    g_unlink(tmpl.c_str());
    logLine("[image]", "cache file not written");
    return;
  }
  NetImageLoader::trimDirectory(dir, NetImageLoader::kDiskCacheLimit);
}

// Writer side: the cached picture of `path` with new validators (the service answered 304).
void renewCached(const std::string& path, const std::string& header) {
  bool ok = false;
  const std::string data = readFile(path, ok);
  auto parts = ok && !data.empty() ? splitCached(data) : std::nullopt;
  if (!parts) return;  // gone meanwhile (trimmed, forgotten), or unreadable: the next run fetches it
  writeCached(path, header, std::string_view(data).substr(parts->second));
}

// One picture's body decoded on the shared workers as it arrives: its steps run one at a time and
// in order, on whichever worker is free, and its decoder is made, used and freed there only. The
// UI thread hands over each chunk (moved, not copied) and, at the end, awaits the picture whole. A
// canvas refused at its header, or bytes that are no picture, cancel the transfer at once.
struct Decoded {
  GPtr<GdkPixbuf> picture;
  std::string bytes;  // the body, for the disk cache
};

class BodyDecode : public std::enable_shared_from_this<BodyDecode> {
public:
  enum class Verdict { fine, notPicture, tooLarge };

  explicit BodyDecode(GCancellable* transfer) : transfer_(GPtr<GCancellable>::ref(transfer)) {}

  // UI thread. False once the picture is refused (see failure()): send no more.
  bool write(std::string chunk) {
    if (verdict_.load() != Verdict::fine) return false;
    post([self = shared_from_this(), chunk = std::move(chunk)] { self->decode(chunk); });
    return true;
  }
  // UI thread: the picture of the whole body with the body, or its failure.
  Task<Decoded> finish() {
    Completer<Decoded> done;
    // The worker keeps no hold on the result once it is posted: the picture's last reference, and
    // its gtkmm wrapper, stay on the main loop.
    post([self = shared_from_this(), done]() mutable { self->conclude(std::move(done)); });
    co_return co_await done.future();
  }
  // UI thread, when the body is not read to its end: nothing more is decoded, and the decoder and
  // what it holds are freed on the worker.
  void abandon() {
    stopped_ = true;
    post([self = shared_from_this()] { self->drop(); });
  }
  // The refusal, if the picture was refused.
  std::exception_ptr failure() const {
    switch (verdict_.load()) {
      case Verdict::tooLarge: return std::make_exception_ptr(Exception("Gambar terlalu besar"));
      case Verdict::notPicture: return std::make_exception_ptr(Exception("Berkas ini bukan gambar"));
      case Verdict::fine: break;
    }
    return nullptr;
  }

private:
  void post(std::function<void()> step) {
    {
      std::lock_guard lock(mutex_);
      steps_.push_back(std::move(step));
      if (running_) return;
      running_ = true;
    }
    runOnWorker([self = shared_from_this()] { self->drain(); });
  }
  void drain() {
    for (;;) {
      std::function<void()> step;
      {
        std::lock_guard lock(mutex_);
        if (steps_.empty()) {
          running_ = false;
          return;
        }
        step = std::move(steps_.front());
        steps_.pop_front();
      }
      step();
    }
  }

  // ---- Worker side, one step at a time ----
  bool over() const {
    return stopped_ || verdict_.load() != Verdict::fine || g_cancellable_is_cancelled(transfer_.get());
  }
  void decode(const std::string& chunk) {
    if (over()) return drop();
    if (!decoder_) decoder_ = std::make_unique<Decoder>();
    bytes_ += chunk;
    if (!decoder_->write(chunk.data(), chunk.size()))
      refuse(decoder_->tooLarge() ? Verdict::tooLarge : Verdict::notPicture);
  }
  void refuse(Verdict v) {
    verdict_ = v;
    drop();
    // The transfer lives on the main loop; its cancellation runs there.
    postToMain([transfer = transfer_] { g_cancellable_cancel(transfer.get()); });
  }
  void conclude(Completer<Decoded> done) {
    GPtr<GdkPixbuf> pb;
    if (!over()) {
      if (decoder_) pb = decoder_->finish();
      if (!pb) verdict_ = decoder_ && decoder_->tooLarge() ? Verdict::tooLarge : Verdict::notPicture;
    }
    std::exception_ptr failure = this->failure();
    // Cancelled before or while it was decoded: the picture is dropped here.
    if (!failure && over()) failure = std::make_exception_ptr(Aborted());
    Decoded out;
    // Only a picture decoded within the bounds goes to the disk cache (the main loop queues it).
    if (!failure) out = Decoded{std::move(pb), std::move(bytes_)};
    drop();
    postToMain([done = std::move(done), out = std::move(out), failure]() mutable {
      if (failure) {
        done.completeError(failure);
      } else {
        done.complete(std::move(out));
      }
    });
  }
  void drop() {
    decoder_.reset();
    bytes_ = {};
  }

  const GPtr<GCancellable> transfer_;
  std::atomic<Verdict> verdict_{Verdict::fine};
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::deque<std::function<void()>> steps_;
  bool running_ = false;
  // Touched only by the steps.
  std::unique_ptr<Decoder> decoder_;
  std::string bytes_;  // for the disk cache
};

// A body left before its end (a failure, a cancel, a refusal) frees its decoder on the worker.
struct AbandonUnlessFinished {
  std::shared_ptr<BodyDecode> decode;
  ~AbandonUnlessFinished() {
    if (decode) decode->abandon();
  }
};

std::size_t pixbufBytes(const Glib::RefPtr<Gdk::Pixbuf>& pb) {
  return std::size_t(pb->get_rowstride()) * std::size_t(pb->get_height());
}

}  // namespace

NetImageLoader& NetImageLoader::i() {
  static NetImageLoader* loader = new NetImageLoader();
  return *loader;
}

std::string NetImageLoader::cacheDirectory() {
  return std::string(g_get_user_cache_dir()) + "/" + TD_APP_ID + "/images";
}

std::string NetImageLoader::cacheFileFor(const std::string& url) {
  GCharPtr digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, url.data(), gssize(url.size())));
  return cacheDirectory() + "/" + digest.get();
}

void NetImageLoader::trimDirectory(const std::string& dir, std::uint64_t limit) {
  GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
  if (!d) return;
  struct Entry {
    std::string path;
    std::uint64_t size;
    std::int64_t mtimeNs;
  };
  std::vector<Entry> files;
  std::uint64_t total = 0;
  while (const char* name = g_dir_read_name(d)) {
    std::string path = dir + "/" + name;
    GStatBuf st;
    if (g_lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back(
        {path, std::uint64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    total += std::uint64_t(st.st_size);
  }
  g_dir_close(d);
  if (total <= limit) return;
  std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) { return a.mtimeNs < b.mtimeNs; });
  for (const auto& f : files) {
    if (total <= limit) break;
    if (g_unlink(f.path.c_str()) == 0) total -= f.size;
  }
}

void NetImageLoader::setDecodeHookForTests(void (*hook)(DecodeStep step)) { decodeHook = hook; }

void NetImageLoader::forgetMemoryCacheForTests() {
  memory_.clear();
  order_.clear();
  memoryBytes_ = 0;
}

void NetImageLoader::remember(const std::string& url, const Picture& pixbuf) {
  if (memory_.count(url)) return;
  order_.push_front(url);
  memory_[url] = {pixbuf, order_.begin()};
  memoryBytes_ += pixbufBytes(pixbuf);
  while (memoryBytes_ > kMemoryBudget && order_.size() > 1) dropFromMemory(std::string(order_.back()));
}

// ---- Requests ----

struct NetImageLoader::Waiter {
  Done done;
  std::shared_ptr<Download> download;  // none for a picture already in memory
  bool pending = true;
};

struct NetImageLoader::Download {
  std::string url;
  GPtr<GCancellable> cancel{g_cancellable_new()};
  std::list<std::shared_ptr<Waiter>> waiters;
};

NetImageLoader::Request::Request(Request&& o) noexcept : waiter_(std::move(o.waiter_)) {}

NetImageLoader::Request& NetImageLoader::Request::operator=(Request&& o) noexcept {
  if (this != &o) {
    cancel();
    waiter_ = std::move(o.waiter_);
  }
  return *this;
}

void NetImageLoader::Request::cancel() {
  auto w = std::move(waiter_);
  if (!w || !w->pending) return;
  w->pending = false;
  w->done = nullptr;
  NetImageLoader::i().release(*w);
}

bool NetImageLoader::Request::pending() const { return waiter_ && waiter_->pending; }

NetImageLoader::Picture NetImageLoader::cached(const std::string& url) {
  auto it = memory_.find(url);
  if (it == memory_.end()) return {};
  order_.splice(order_.begin(), order_, it->second.second);
  return it->second.first;
}

NetImageLoader::Request NetImageLoader::request(std::string url, Done done) {
  auto w = std::make_shared<Waiter>();
  w->done = std::move(done);
  if (Picture pb = cached(url)) {
    postIdle([w, pb] {
      if (!w->pending) return;
      w->pending = false;
      auto fn = std::move(w->done);
      fn(pb, nullptr);
    });
    return Request(w);
  }
  auto& download = downloads_[url];
  const bool start = !download;
  if (start) {
    download = std::make_shared<Download>();
    download->url = url;
  }
  w->download = download;
  download->waiters.push_back(w);
  if (start) spawn(run(download), "[image]");
  return Request(w);
}

void NetImageLoader::release(Waiter& waiter) {
  auto download = std::move(waiter.download);
  if (!download) return;
  download->waiters.remove_if([&](const std::shared_ptr<Waiter>& w) { return w.get() == &waiter; });
  if (!download->waiters.empty()) return;
  // Nobody waits for it any more: it stops, and a later request starts afresh.
  if (auto it = downloads_.find(download->url); it != downloads_.end() && it->second == download) downloads_.erase(it);
  g_cancellable_cancel(download->cancel.get());
}

void NetImageLoader::finish(const std::shared_ptr<Download>& download, Loaded& loaded, std::exception_ptr failure) {
  const std::string url = download->url;
  bool current = false;
  if (auto it = downloads_.find(url); it != downloads_.end() && it->second == download) {
    downloads_.erase(it);
    current = true;
  }
  const Picture picture = failure ? Picture() : loaded.picture;
  if (current && picture) {
    remember(url, picture);
    if (!loaded.fromDisk) {
      checked_.insert(url);
      store(url, loaded);
    }
    if (stale_.erase(url)) changed_.emit(url);
  }
  auto waiters = std::move(download->waiters);
  for (auto& w : waiters) {
    if (!w->pending) continue;
    w->pending = false;
    w->download.reset();
    auto fn = std::move(w->done);
    fn(picture, failure);
  }
  // Shown from the disk first; then asked about once this run, unless its max-age still holds.
  if (current && picture && loaded.fromDisk && !checked_.count(url) && !fresh(loaded.validators)) {
    checked_.insert(url);
    spawn(revalidate(url, std::make_shared<const Validators>(std::move(loaded.validators)), forgets_[url]), "[image]");
  }
}

void NetImageLoader::store(const std::string& url, Loaded& loaded) {
  const std::string path = cacheFileFor(url);
  if (loaded.validators.noStore) {
    runOnCacheWriter([path] { g_unlink(path.c_str()); });
    return;
  }
  runOnCacheWriter([path, header = headerOf(loaded.validators), bytes = std::move(loaded.bytes)] {
    writeCached(path, header, bytes);
  });
}

void NetImageLoader::dropFromMemory(const std::string& url) {
  auto it = memory_.find(url);
  if (it == memory_.end()) return;
  memoryBytes_ -= pixbufBytes(it->second.first);
  order_.erase(it->second.second);
  memory_.erase(it);
}

void NetImageLoader::forget(const std::string& url) {
  if (url.empty()) return;
  ++forgets_[url];
  dropFromMemory(url);
  checked_.erase(url);
  stale_.insert(url);
  // A download under way may bring the old picture: it ends for its waiters, kept nowhere.
  downloads_.erase(url);
  const std::string path = cacheFileFor(url);
  runOnCacheWriter([path] { g_unlink(path.c_str()); });
  changed_.emit(url);
}

void NetImageLoader::startNewRunForTests() {
  forgetMemoryCacheForTests();
  checked_.clear();
  stale_.clear();
}

Task<void> NetImageLoader::revalidate(std::string url, std::shared_ptr<const Validators> known, std::uint64_t forgets) {
  GPtr<GCancellable> cancel(g_cancellable_new());
  Timer deadline(kDeadline, [cancel = GPtr<GCancellable>::ref(cancel.get())] { g_cancellable_cancel(cancel.get()); });
  Loaded answer;
  std::exception_ptr failure;
  try {
    answer = co_await fetchNetwork(url, cancel.get(), known.get());
  } catch (...) {
    failure = std::current_exception();
  }
  deadline.cancel();
  // Not reached: the cached picture stays, and the next run asks again.
  if (failure) {
    logLine("[image]", "cached picture not checked: " + errorText(failure));
    co_return;
  }
  // Forgotten meanwhile: the picture that comes next is fetched whole.
  if (forgets_[url] != forgets) co_return;
  if (answer.notModified) {
    Validators renewed = *known;
    renew(renewed, answer.validators);
    runOnCacheWriter([path = cacheFileFor(url), header = headerOf(renewed)] { renewCached(path, header); });
    co_return;
  }
  if (memory_.count(url)) {
    dropFromMemory(url);
    remember(url, answer.picture);
  }
  store(url, answer);
  changed_.emit(url);
}

Task<NetImageLoader::Picture> NetImageLoader::load(std::string url) {
  Completer<Picture> done;
  Request r = request(std::move(url), [done](const Picture& picture, std::exception_ptr failure) mutable {
    if (failure) {
      done.completeError(failure);
    } else {
      done.complete(picture);
    }
  });
  co_return co_await done.future();
}

Task<void> NetImageLoader::run(std::shared_ptr<Download> download) {
  // Never inside request(): its caller gets the handle before any callback.
  co_await nextIdle();
  bool late = false;
  Timer deadline(kDeadline, [&late, cancel = download->cancel] {
    late = true;
    g_cancellable_cancel(cancel.get());
  });
  Loaded loaded;
  std::exception_ptr failure;
  try {
    if (g_cancellable_is_cancelled(download->cancel.get())) throw Aborted();
    loaded = co_await fetch(download->url, download->cancel.get());
  } catch (const Aborted&) {
    failure = late ? std::make_exception_ptr(TimeoutException(kDeadline.count(), "picture not loaded in time"))
                   : std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  deadline.cancel();
  finish(download, loaded, failure);
}

namespace {

// Pictures have a session of their own: a slow one never takes a connection that a service call
// waits for (libsoup limits the connections per host and session).
Client& pictureClient() {
  static auto* client = new RetryClient(std::make_shared<TimeoutClient>(std::make_shared<SoupClient>()));
  return *client;
}

}  // namespace

Task<NetImageLoader::Loaded> NetImageLoader::fetch(std::string url, GCancellable* cancellable) {
  // Refused addresses are refused before the disk is read too.
  addressRule(webOrigin(url));
  // Forgotten: its file may still stand until the cache writer has removed it, and it is the old
  // picture.
  if (stale_.count(url)) co_return co_await fetchNetwork(std::move(url), cancellable, nullptr);
  std::function<Cached()> read = [cacheFile = cacheFileFor(url)] { return readCached(cacheFile); };
  Cached hit = co_await runOffMain<Cached>(std::move(read));
  if (hit.picture) {
    Loaded loaded;
    loaded.picture = Glib::wrap(hit.picture.release(), false);
    loaded.validators = std::move(hit.validators);
    loaded.fromDisk = true;
    co_return loaded;
  }
  co_return co_await fetchNetwork(std::move(url), cancellable, nullptr);
}

Task<NetImageLoader::Loaded> NetImageLoader::fetchNetwork(std::string url, GCancellable* cancellable,
                                                          const Validators* known) {
  Origin origin = webOrigin(url);
  auto allow = addressRule(origin);
  std::string current = url;
  for (int hop = 0;; ++hop) {
    HttpRequest request;
    request.url = current;
    request.followRedirects = false;  // each hop is checked here
    request.maxBodyBytes = kMaxBytes;
    request.cancellable = cancellable;
    request.allowAddress = allow;
    if (known && !known->etag.empty()) request.headers["If-None-Match"] = known->etag;
    if (known && !known->lastModified.empty()) request.headers["If-Modified-Since"] = known->lastModified;
    std::optional<StreamedResponse> answer;
    try {
      answer = co_await pictureClient().send(std::move(request));
    } catch (const AddressRefused&) {
      throw Exception("Alamat gambar tidak diizinkan");
    }
    StreamedResponse& head = *answer;
    auto body = head.body;
    const int status = head.status;
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
      if (body) body->close();
      const std::string location = head.header("Location");
      if (location.empty() || hop >= kMaxRedirects)
        throw Exception("Gambar tidak bisa dimuat (" + std::to_string(status) + ")");
      GCharPtr next(g_uri_resolve_relative(current.c_str(), location.c_str(), G_URI_FLAGS_NONE, nullptr));
      if (!next) throw Exception("Alamat gambar tidak didukung");
      current = next.get();
      origin = webOrigin(current);
      allow = addressRule(origin);
      continue;
    }
    if (status == 304 && known) {
      if (body) body->close();
      Loaded same;
      same.validators = validatorsOf(head);
      same.notModified = true;
      co_return same;
    }
    if (status != 200) {
      if (body) body->close();
      throw Exception("Gambar tidak bisa dimuat (" + std::to_string(status) + ")");
    }
    if (head.contentLength && *head.contentLength > std::int64_t(kMaxBytes)) {
      if (body) body->close();
      throw ResponseTooLarge(kMaxBytes);
    }
    // Decoded on the workers as it arrives; a refusal there cancels the transfer.
    auto decode = std::make_shared<BodyDecode>(cancellable);
    AbandonUnlessFinished unfinished{decode};
    std::size_t received = 0;
    while (body) {
      std::optional<std::string> chunk;
      try {
        chunk = co_await body->next();
      } catch (const Aborted&) {
        if (auto refused = decode->failure()) std::rethrow_exception(refused);
        throw;
      }
      if (!chunk) break;
      if (chunk->size() > kMaxBytes - received) {
        body->close();
        throw ResponseTooLarge(kMaxBytes);
      }
      received += chunk->size();
      if (!decode->write(std::move(*chunk))) {
        body->close();
        std::rethrow_exception(decode->failure());
      }
    }
    if (body) body->close();
    unfinished.decode.reset();
    Decoded decoded = co_await decode->finish();
    Loaded loaded;
    loaded.picture = Glib::wrap(decoded.picture.release(), false);
    loaded.bytes = std::move(decoded.bytes);
    loaded.validators = validatorsOf(head);
    co_return loaded;
  }
}

// ---- Painting ----

void paintPicture(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gdk::Pixbuf>& picture, int w, int h,
                  bool circle, double radius, int scaleFactor, Glib::RefPtr<Gdk::Pixbuf>& scaled) {
  if (!picture || w <= 0 || h <= 0) return;
  cr->save();
  // Clip to the shape, then cover the box with the picture, centred.
  if (circle) {
    cr->arc(w / 2.0, h / 2.0, std::min(w, h) / 2.0, 0, 2 * M_PI);
  } else {
    const double r = std::clamp(radius, 0.0, std::min(w, h) / 2.0);
    cr->begin_new_sub_path();
    cr->arc(w - r, r, r, -M_PI / 2, 0);
    cr->arc(w - r, h - r, r, 0, M_PI / 2);
    cr->arc(r, h - r, r, M_PI / 2, M_PI);
    cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
  }
  cr->clip();
  const int factor = std::max(1, scaleFactor);
  const double s = std::max(double(w) / picture->get_width(), double(h) / picture->get_height());
  const int sw = std::max(1, int(std::ceil(picture->get_width() * s * factor)));
  const int sh = std::max(1, int(std::ceil(picture->get_height() * s * factor)));
  // Scaled once per size, not at every frame.
  if (!scaled || scaled->get_width() != sw || scaled->get_height() != sh)
    scaled = picture->scale_simple(sw, sh, Gdk::INTERP_BILINEAR);
  cr->translate((w - double(sw) / factor) / 2, (h - double(sh) / factor) / 2);
  cr->scale(1.0 / factor, 1.0 / factor);
  Gdk::Cairo::set_source_pixbuf(cr, scaled, 0, 0);
  cr->paint();
  cr->restore();
}

// ---- NetImage ----

NetImage::NetImage(std::optional<std::string> url, int width, int height, bool circle, double radius,
                   Placeholder placeholder)
    : url_(std::move(url)), circle_(circle), radius_(radius), placeholder_(std::move(placeholder)) {
  set_size_request(width, height);
  // A widget is trackable: the connection ends with it.
  NetImageLoader::i().signalChanged().connect(sigc::mem_fun(*this, &NetImage::onPictureChanged));
}

void NetImage::onPictureChanged(const std::string& url) {
  if (!url_ || *url_ != url) return;
  if (Glib::RefPtr<Gdk::Pixbuf> newer = NetImageLoader::i().cached(url)) {
    pixbuf_ = newer;
    scaled_.reset();
    queue_draw();
    return;
  }
  // Forgotten: the old picture stays until the new one is in.
  if (get_mapped() && !request_.pending()) load();
}

void NetImage::on_map() {
  Gtk::DrawingArea::on_map();
  if (started_ || pixbuf_ || !url_ || url_->empty()) return;
  if ((pixbuf_ = NetImageLoader::i().cached(*url_))) {
    started_ = true;
    return;
  }
  load();
}

void NetImage::load() {
  started_ = true;
  failed_ = false;
  request_ = NetImageLoader::i().request(*url_,
                                         [this](const NetImageLoader::Picture& picture, std::exception_ptr failure) {
                                           if (picture) {
                                             pixbuf_ = picture;
                                             scaled_.reset();
                                             queue_draw();
                                             return;
                                           }
                                           failed_ = true;
                                           logLine("[image]", errorText(failure));
                                           if (onFailed_) onFailed_();
                                         });
}

void NetImage::on_unmap() {
  // Off the screen: a load still under way stops, and starts again at the next map.
  if (request_.pending()) {
    request_.cancel();
    started_ = false;
  }
  Gtk::DrawingArea::on_unmap();
}

bool NetImage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int w = get_allocated_width(), h = get_allocated_height();
  if (!pixbuf_) {
    if (placeholder_) placeholder_(cr, w, h);
    return true;
  }
  paintPicture(cr, pixbuf_, w, h, circle_, radius_, get_scale_factor(), scaled_);
  return true;
}

}  // namespace td::ui
