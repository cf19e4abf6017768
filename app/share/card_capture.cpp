#include "share/card_capture.h"

#include <fcntl.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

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

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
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
  const int w = static_cast<int>(ShareCard::kWidth * ratio + 0.5), h = static_cast<int>(ShareCard::kHeight * ratio + 0.5);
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
  std::vector<std::uint8_t> bytes;
  if (!image || cairo_surface_write_to_png_stream(image, appendBytes, &bytes) != CAIRO_STATUS_SUCCESS || bytes.empty())
    throw StateError("Gagal encode PNG");
  return bytes;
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

Task<void> shareCardImage(Gtk::Widget* context, const CardKey& key, std::string text,
                          std::function<bool()> stillShown) {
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
  auto shared = ui::shareFacility().shareFiles({ui::ShareFile{path, "image/png"}}, std::move(text), anchor);
  co_await shared;
}

}  // namespace td
