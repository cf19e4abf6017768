#include "share/card_capture.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/errors.h"
#include "core/scheduler.h"
#include "ui/off_main.h"

namespace td {

namespace {

std::optional<std::string>& tempDirOverride() {
  static std::optional<std::string> dir;
  return dir;
}

std::optional<std::string>& lastFile() {
  static std::optional<std::string> path;
  return path;
}

void putBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift : {24, 16, 8, 0}) out.push_back(std::uint8_t(v >> shift));
}

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0xFFFFFFFFu) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

void putChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& body) {
  putBE32(png, std::uint32_t(body.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  putBE32(png, crc32Of(png.data() + start, png.size() - start) ^ 0xFFFFFFFFu);
}

// The zlib stream of `raw` (what PNG's IDAT holds); empty when the compressor fails.
std::vector<std::uint8_t> deflateZlib(const std::vector<std::uint8_t>& raw) {
  // Level 3: most of level 6's size in a third of its time.
  GZlibCompressor* z = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 3);
  std::vector<std::uint8_t> out(raw.size() / 4 + 65536);
  std::size_t in = 0, written = 0;
  for (;;) {
    if (out.size() - written < 65536) out.resize(out.size() * 2);
    gsize read = 0, wrote = 0;
    GError* err = nullptr;
    const GConverterResult r = g_converter_convert(G_CONVERTER(z), raw.data() + in, raw.size() - in,
                                                   out.data() + written, out.size() - written, G_CONVERTER_INPUT_AT_END,
                                                   &read, &wrote, &err);
    in += read;
    written += wrote;
    if (r == G_CONVERTER_ERROR) {
      const bool noSpace = g_error_matches(err, G_IO_ERROR, G_IO_ERROR_NO_SPACE);
      g_clear_error(&err);
      if (noSpace) {
        out.resize(out.size() * 2);
        continue;
      }
      g_object_unref(z);
      return {};
    }
    if (r == G_CONVERTER_FINISHED) break;
  }
  g_object_unref(z);
  out.resize(written);
  return out;
}

[[noreturn]] void failWrite(const std::string& path, int err) {
  throw Exception("Tidak bisa menulis " + path + ": " + std::strerror(err));
}

}  // namespace

void paintComposedBackground(cairo_t* cr, const ComposedCard& card) {
  constexpr double w = ShareCard::kWidth, h = ShareCard::kHeight;
  if (card.photo) {
    card.photo->paintCover(cr, 0, 0, w, h);
    return;
  }
  const auto& all = shareBackgrounds();
  const std::size_t i = card.bgIndex >= 0 && std::size_t(card.bgIndex) < all.size() ? std::size_t(card.bgIndex) : 0;
  paintPreparedBackground(cr, all[i], 0, 0, w, h);
}

void paintComposedCard(cairo_t* cr, const ComposedCard& card) {
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, ShareCard::kWidth, ShareCard::kHeight);
  cairo_clip(cr);
  paintComposedBackground(cr, card);
  ShareCard(card.data, card.style, card.enabled).paint(cr);
  cairo_restore(cr);
}

SurfacePtr renderCardImage(const CardKey& key, double ratio) {
  if (!key.attached()) throw StateError("Kartu belum siap dirender");
  const int w = static_cast<int>(ShareCard::kWidth * ratio + 0.5),
            h = static_cast<int>(ShareCard::kHeight * ratio + 0.5);
  SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h), cairo_surface_destroy);
  if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) throw StateError("Kartu belum siap dirender");
  cairo_t* cr = cairo_create(image.get());
  cairo_scale(cr, ratio, ratio);
  key.painter()(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image.get());
  return image;
}

std::vector<std::uint8_t> encodePng(cairo_surface_t* image) {
  if (!image || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_format(image) != CAIRO_FORMAT_RGB24)
    throw StateError("Gagal encode PNG");
  cairo_surface_flush(image);
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  if (w <= 0 || h <= 0 || !data) throw StateError("Gagal encode PNG");

  // Every line filtered by "Up" (the difference to the line above): on these pictures it packs
  // about as well as libpng's adaptive choice at a fraction of the time.
  const std::size_t line = 1 + 3 * std::size_t(w);
  std::vector<std::uint8_t> raw(line * std::size_t(h));
  std::vector<std::uint8_t> prev(3 * std::size_t(w), 0), cur(3 * std::size_t(w));
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = src[x];
      cur[3 * std::size_t(x)] = std::uint8_t(v >> 16);
      cur[3 * std::size_t(x) + 1] = std::uint8_t(v >> 8);
      cur[3 * std::size_t(x) + 2] = std::uint8_t(v);
    }
    std::uint8_t* out = raw.data() + line * std::size_t(y);
    out[0] = 2;
    for (std::size_t i = 0; i < cur.size(); ++i) out[1 + i] = std::uint8_t(cur[i] - prev[i]);
    prev.swap(cur);
  }
  std::vector<std::uint8_t> packed = deflateZlib(raw);
  if (packed.empty()) throw StateError("Gagal encode PNG");

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  putBE32(header, std::uint32_t(w));
  putBE32(header, std::uint32_t(h));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", packed);
  putChunk(png, "IEND", {});
  return png;
}

std::vector<std::uint8_t> captureCardPng(const CardKey& key) {
  SurfacePtr image = renderCardImage(key);
  return encodePng(image.get());
}

std::string shareImagePath(std::int64_t epochMs) {
  const std::string dir = tempDirOverride() ? *tempDirOverride() : std::string(g_get_tmp_dir());
  return dir + "/tadarima_share_" + std::to_string(epochMs) + ".png";
}

void writeShareFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // In a shared temporary folder anyone may have put a file or a link under this name first.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) failWrite(path, errno);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) failWrite(path, errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(path.c_str());
      failWrite(path, err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    failWrite(path, err);
  }
  if (::close(fd) != 0) failWrite(path, errno);
}

std::optional<std::string> lastShareFile() { return lastFile(); }

void setShareTempDirForTests(std::optional<std::string> dir) { tempDirOverride() = std::move(dir); }

std::optional<ui::ShareRect> renderBoxOf(Gtk::Widget* context) {
  if (!context) return std::nullopt;
  GtkWidget* w = context->gobj();
  GtkWidget* top = gtk_widget_get_toplevel(w);
  if (!gtk_widget_is_toplevel(top) || !gtk_widget_get_realized(w)) return std::nullopt;
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  int x = 0, y = 0;
  if (a.width <= 1 || a.height <= 1 || !gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y)) return std::nullopt;
  return ui::ShareRect{double(x), double(y), double(a.width), double(a.height)};
}

Task<void> shareCardImage(std::shared_ptr<ui::ShareFacility> facility, Gtk::Widget* context, const CardKey& key,
                          std::string text, std::function<bool()> stillShown) {
  const auto anchor = renderBoxOf(context);
  SurfacePtr image = renderCardImage(key);
  const std::string path = shareImagePath(epochMillis());
  const std::optional<std::string> previous = std::exchange(lastFile(), std::nullopt);
  // Encoding and the disk stay off the UI thread.
  std::function<bool()> write = [image, path, previous] {
    if (previous && *previous != path) ::unlink(previous->c_str());
    writeShareFile(path, encodePng(image.get()));
    return true;
  };
  auto written = ui::runOffMain<bool>(std::move(write));
  co_await written;
  // The screen may have gone while the file was written: the sheet must not open over another one.
  if (stillShown && !stillShown()) {
    ::unlink(path.c_str());
    co_return;
  }
  lastFile() = path;
  auto shared = facility->shareFiles({ui::ShareFile{path, "image/png"}}, std::move(text), anchor);
  co_await shared;
}

}  // namespace td
