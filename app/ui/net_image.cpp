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
#include <cmath>
#include <fstream>
#include <vector>

#include "core/errors.h"
#include "core/gio_async.h"
#include "core/gobj.h"
#include "core/log.h"
#include "net/net.h"
#include "ui/off_main.h"

namespace td::ui {

namespace {

// Decoded pictures are never larger than this on their long side: a small file can declare a huge
// canvas, and no widget draws more.
constexpr int kMaxDecodedSide = 4096;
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
// service runs on this machine; any other address that is not public is refused, by name too.
Task<void> checkAddress(const Origin& o) {
  auto base = originOf(baseUrl());
  if (base && *base == o) co_return;
  const std::string refused = "Alamat gambar tidak diizinkan";
  if (GInetAddress* literal = g_inet_address_new_from_string(o.host.c_str())) {
    GPtr<GInetAddress> owned(literal);
    if (!isPublic(literal)) throw Exception(refused);
    co_return;
  }
  if (o.host == "localhost" || g_str_has_suffix(o.host.c_str(), ".localhost")) throw Exception(refused);
  GPtr<GResolver> resolver(g_resolver_get_default());
  auto res = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
    g_resolver_lookup_by_name_async(resolver.get(), o.host.c_str(), nullptr, cb, data);
  });
  GError* err = nullptr;
  GList* addresses = g_resolver_lookup_by_name_finish(resolver.get(), res.get(), &err);
  if (!addresses) {
    GErrorPtr owned(err);
    throw ConnectionError(err && err->message ? err->message : "name not resolved");
  }
  bool allPublic = true;
  for (GList* l = addresses; l; l = l->next) allPublic = allPublic && isPublic(G_INET_ADDRESS(l->data));
  g_resolver_free_addresses(addresses);
  if (!allPublic) throw Exception(refused);
}

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer) {
  const int side = std::max(width, height);
  if (side <= kMaxDecodedSide) return;
  const double f = double(kMaxDecodedSide) / side;
  gdk_pixbuf_loader_set_size(loader, std::max(1, int(width * f)), std::max(1, int(height * f)));
}

// A pixbuf loader that is always closed (GdkPixbuf complains about one that is not).
class Decoder {
public:
  Decoder() : loader_(gdk_pixbuf_loader_new()) {
    g_signal_connect(loader_.get(), "size-prepared", G_CALLBACK(onSizePrepared), nullptr);
  }
  ~Decoder() {
    if (!closed_) gdk_pixbuf_loader_close(loader_.get(), nullptr);
  }
  bool write(const void* data, std::size_t size) {
    if (failed_) return false;
    failed_ = !gdk_pixbuf_loader_write(loader_.get(), static_cast<const guchar*>(data), size, nullptr);
    return !failed_;
  }
  // The picture, the right way up; null when the bytes are none.
  GPtr<GdkPixbuf> finish() {
    closed_ = true;
    const bool ok = gdk_pixbuf_loader_close(loader_.get(), nullptr) && !failed_;
    GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader_.get()) : nullptr;
    if (!pb) return {};
    return GPtr<GdkPixbuf>(gdk_pixbuf_apply_embedded_orientation(pb));
  }

private:
  GPtr<GdkPixbufLoader> loader_;
  bool closed_ = false;
  bool failed_ = false;
};

// Worker side: the cached picture of `path`, or null (absent, too large, not a picture: then the
// file goes). A hit counts as a use for the trimming.
GPtr<GdkPixbuf> readCached(const std::string& path) {
  GStatBuf st;
  if (g_stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (std::uint64_t(st.st_size) > NetImageLoader::kMaxBytes) {
    g_unlink(path.c_str());
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Decoder d;
  GPtr<GdkPixbuf> pb;
  if (in.good() || in.eof()) {
    if (d.write(data.data(), data.size())) pb = d.finish();
  }
  if (!pb) {
    g_unlink(path.c_str());
    return {};
  }
  g_utime(path.c_str(), nullptr);
  return pb;
}

// Writer side: `bytes` under `path`, through a temporary name in the same folder, so no
// half-written file ever stands under the final name; then the folder is trimmed.
void writeCached(const std::string& path, const std::string& bytes) {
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
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  const bool ok = ::close(fd) == 0 && done == bytes.size();
  if (!ok || g_rename(tmpl.c_str(), path.c_str()) != 0) {
    g_unlink(tmpl.c_str());
    logLine("[image]", "cache file not written");
    return;
  }
  NetImageLoader::trimDirectory(dir, NetImageLoader::kDiskCacheLimit);
}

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

void NetImageLoader::forgetMemoryCacheForTests() {
  memory_.clear();
  order_.clear();
  memoryBytes_ = 0;
}

void NetImageLoader::remember(const std::string& url, const Glib::RefPtr<Gdk::Pixbuf>& pixbuf) {
  if (memory_.count(url)) return;
  order_.push_front(url);
  memory_[url] = {pixbuf, order_.begin()};
  memoryBytes_ += pixbufBytes(pixbuf);
  while (memoryBytes_ > kMemoryBudget && order_.size() > 1) {
    auto it = memory_.find(order_.back());
    memoryBytes_ -= pixbufBytes(it->second.first);
    memory_.erase(it);
    order_.pop_back();
  }
}

Task<Glib::RefPtr<Gdk::Pixbuf>> NetImageLoader::load(std::string url) {
  if (auto it = memory_.find(url); it != memory_.end()) {
    order_.splice(order_.begin(), order_, it->second.second);
    co_return it->second.first;
  }
  if (auto it = pending_.find(url); it != pending_.end()) {
    auto shared = it->second;
    co_return co_await shared;
  }
  Completer<Glib::RefPtr<Gdk::Pixbuf>> done;
  pending_[url] = done.future();
  try {
    auto pb = co_await fetch(url);
    remember(url, pb);
    done.complete(pb);
  } catch (...) {
    done.completeError(std::current_exception());
  }
  pending_.erase(url);
  co_return co_await done.future();
}

Task<Glib::RefPtr<Gdk::Pixbuf>> NetImageLoader::fetch(std::string url) {
  Origin origin = webOrigin(url);
  const std::string cacheFile = cacheFileFor(url);
  std::function<GPtr<GdkPixbuf>()> read = [cacheFile] { return readCached(cacheFile); };
  if (GPtr<GdkPixbuf> cached = co_await runOffMain<GPtr<GdkPixbuf>>(std::move(read)))
    co_return Glib::wrap(cached.release(), false);

  std::string current = url;
  for (int hop = 0;; ++hop) {
    co_await checkAddress(origin);
    HttpRequest request;
    request.url = current;
    request.followRedirects = false;  // each hop is checked here
    request.maxBodyBytes = kMaxBytes;
    StreamedResponse head = co_await net().sendStreamed(std::move(request));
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
      continue;
    }
    if (status != 200) {
      if (body) body->close();
      throw Exception("Gambar tidak bisa dimuat (" + std::to_string(status) + ")");
    }
    if (head.contentLength && *head.contentLength > std::int64_t(kMaxBytes)) {
      if (body) body->close();
      throw ResponseTooLarge(kMaxBytes);
    }
    // Decoded as it arrives, a chunk at a time between frames.
    Decoder decoder;
    std::string bytes;
    while (body) {
      auto chunk = co_await body->next();
      if (!chunk) break;
      if (chunk->size() > kMaxBytes - bytes.size()) {
        body->close();
        throw ResponseTooLarge(kMaxBytes);
      }
      bytes += *chunk;
      if (!decoder.write(chunk->data(), chunk->size())) {
        body->close();
        throw Exception("Berkas ini bukan gambar");
      }
    }
    if (body) body->close();
    GPtr<GdkPixbuf> pb = decoder.finish();
    if (!pb) throw Exception("Berkas ini bukan gambar");
    runOnCacheWriter([cacheFile, bytes = std::move(bytes)] { writeCached(cacheFile, bytes); });
    co_return Glib::wrap(pb.release(), false);
  }
}

// ---- NetImage ----

NetImage::NetImage(std::optional<std::string> url, int width, int height, bool circle, double radius,
                   Placeholder placeholder)
    : url_(std::move(url)), circle_(circle), radius_(radius), placeholder_(std::move(placeholder)) {
  set_size_request(width, height);
}

NetImage::~NetImage() { *alive_ = false; }

void NetImage::on_map() {
  Gtk::DrawingArea::on_map();
  if (started_ || !url_ || url_->empty()) return;
  started_ = true;
  spawn(run(), "[image]");
}

Task<void> NetImage::run() {
  auto alive = alive_;
  const std::string url = *url_;
  try {
    auto pb = co_await NetImageLoader::i().load(url);
    if (!*alive) co_return;
    pixbuf_ = pb;
    scaled_.reset();
    queue_draw();
  } catch (const std::exception& e) {
    if (!*alive) co_return;
    failed_ = true;
    logLine("[image]", e.what());
    if (onFailed_) onFailed_();
  }
}

bool NetImage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int w = get_allocated_width(), h = get_allocated_height();
  if (!pixbuf_) {
    if (placeholder_) placeholder_(cr, w, h);
    return true;
  }
  // Clip to the shape, then cover the box with the picture, centred.
  if (circle_) {
    cr->arc(w / 2.0, h / 2.0, std::min(w, h) / 2.0, 0, 2 * M_PI);
  } else {
    const double r = std::clamp(radius_, 0.0, std::min(w, h) / 2.0);
    cr->begin_new_sub_path();
    cr->arc(w - r, r, r, -M_PI / 2, 0);
    cr->arc(w - r, h - r, r, 0, M_PI / 2);
    cr->arc(r, h - r, r, M_PI / 2, M_PI);
    cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
  }
  cr->clip();
  const int factor = std::max(1, get_scale_factor());
  const double s = std::max(double(w) / pixbuf_->get_width(), double(h) / pixbuf_->get_height());
  const int sw = std::max(1, int(std::ceil(pixbuf_->get_width() * s * factor)));
  const int sh = std::max(1, int(std::ceil(pixbuf_->get_height() * s * factor)));
  // Scaled once per size, not at every frame.
  if (!scaled_ || scaled_->get_width() != sw || scaled_->get_height() != sh)
    scaled_ = pixbuf_->scale_simple(sw, sh, Gdk::INTERP_BILINEAR);
  cr->save();
  cr->translate((w - double(sw) / factor) / 2, (h - double(sh) / factor) / 2);
  cr->scale(1.0 / factor, 1.0 / factor);
  Gdk::Cairo::set_source_pixbuf(cr, scaled_, 0, 0);
  cr->paint();
  cr->restore();
  return true;
}

}  // namespace td::ui
