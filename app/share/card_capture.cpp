/*
 * Turns a share card into a PNG file and hands it to the system's share sheet. shareCardImage runs
 * the whole path: it renders the card into a surface, has the surface encoded and written off the
 * main thread, checks that the screen is still there, then shares the file. Two function-level
 * statics carry state between calls: the folder override and the path of the last shared file,
 * which the next share deletes. Failures in rendering, encoding or writing come out as exceptions.
 */
#include "share/card_capture.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <png.h>
#include <zlib.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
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

// Empty before the first share and while a new file is being written.
std::optional<std::string>& lastFile() {
  static std::optional<std::string> path;
  return path;
}

// libpng reports a failure by jumping back to the setjmp of the call that drove it: nothing with a
// destructor may live between the two, so the caller owns the buffers.
void pngFailed(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
// Replaces libpng's default handler, which prints warnings to stderr.
void pngWarned(png_structp, png_const_charp) {}

// Called from inside libpng's C code, through which a C++ exception must not pass. A failed insert
// is therefore caught here and reported the libpng way, which ends in the longjmp of pngFailed.
void pngAppend(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    out->insert(out->end(), data, data + length);
  } catch (...) {
    failed = true;
  }
  if (failed) png_error(png, "out of memory");  // outside the handler: it does not return
}

// The output is a vector in memory, so there is nothing to flush.
void pngFlush(png_structp) {}

// Writes the opaque RGB24 rows into `out`; false when libpng failed.
bool writePng(png_structp png, png_infop info, const unsigned char* data, int w, int h, int stride,
              std::vector<png_bytep>* rows, std::vector<std::uint8_t>* out) {
  // A libpng error in any call below returns here a second time with a nonzero value, and the
  // function gives false.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, pngAppend, pngFlush);
  // Level 3 with every line "Up" (the difference to the line above): on these pictures most of
  // level 6's size with adaptive filters, in a third of its time.
  png_set_compression_level(png, 3);
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  // Cairo's pixels are native 32-bit words 0xXXRRGGBB: libpng drops the unused byte itself.
  if constexpr (std::endian::native == std::endian::little) {
    // On a little-endian machine the word 0xXX112233 lies in memory as 33 22 11 XX: blue first,
    // and the unused byte after the colours.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  } else {
    // Big-endian memory holds XX 11 22 33: already red first, with the unused byte in front.
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
  }
  // The rows point straight into the surface, so it must outlive the write; the const_cast is
  // there for libpng's row type.
  for (int y = 0; y < h; ++y) (*rows)[std::size_t(y)] = const_cast<png_bytep>(data + std::ptrdiff_t(y) * stride);
  png_write_image(png, rows->data());
  png_write_end(png, nullptr);
  return true;
}

[[noreturn]] void failWrite(const std::string& path, int err) {
  throw Exception("Tidak bisa menulis " + path + ": " + std::strerror(err));
}

}  // namespace

// A photo wins over bgIndex, which is then not looked at.
void paintComposedBackground(cairo_t* cr, const ComposedCard& card) {
  constexpr double w = ShareCard::kWidth, h = ShareCard::kHeight;
  if (card.photo) {
    card.photo->paintCover(cr, 0, 0, w, h);
    return;
  }
  const auto& all = shareBackgrounds();
  // The sign is tested before the cast, because -1 as a size_t would be a huge number. With three
  // backgrounds, -1 and 3 both select index 0.
  const std::size_t i = card.bgIndex >= 0 && std::size_t(card.bgIndex) < all.size() ? std::size_t(card.bgIndex) : 0;
  paintPreparedBackground(cr, all[i], 0, 0, w, h);
}

void paintComposedCard(cairo_t* cr, const ComposedCard& card) {
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, ShareCard::kWidth, ShareCard::kHeight);
  cairo_clip(cr);
  // The background goes first, since the card's content is painted over it.
  paintComposedBackground(cr, card);
  ShareCard(card.data, card.style, card.enabled).paint(cr);
  cairo_restore(cr);
}

SurfacePtr renderCardImage(const CardKey& key, double ratio) {
  if (!key.attached()) throw StateError("Kartu belum siap dirender");
  // Adding 0.5 before the cast rounds to the nearest pixel: a 360 × 640 card at ratio 1.5 gives
  // 540 × 960.
  const int w = static_cast<int>(ShareCard::kWidth * ratio + 0.5),
            h = static_cast<int>(ShareCard::kHeight * ratio + 0.5);
  SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h), cairo_surface_destroy);
  if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) throw StateError("Kartu belum siap dirender");
  cairo_t* cr = cairo_create(image.get());
  // The painter keeps working in card units; the scale turns them into pixels.
  cairo_scale(cr, ratio, ratio);
  key.painter()(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image.get());
  return image;
}

std::vector<std::uint8_t> encodePng(cairo_surface_t* image) {
  // RGB24 is required because writePng treats the fourth byte of each pixel as filler, so an alpha
  // channel would be dropped.
  if (!image || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_format(image) != CAIRO_FORMAT_RGB24)
    throw StateError("Gagal encode PNG");
  cairo_surface_flush(image);
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  if (w <= 0 || h <= 0 || !data) throw StateError("Gagal encode PNG");

  // Both vectors live here and not in writePng, so a longjmp out of libpng skips no destructor.
  std::vector<png_bytep> rows(static_cast<std::size_t>(h));
  std::vector<std::uint8_t> bytes;
  // A first guess at the size, not a limit: 1080 × 1920 has a stride of 4320 and reserves
  // 1,036,800 bytes. The vector grows when the PNG is larger.
  bytes.reserve(std::size_t(stride) * std::size_t(h) / 8);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok = info && writePng(png, info, data, w, h, stride, &rows, &bytes);
  // Runs after success and failure alike, and accepts the null pointers left when creation failed.
  png_destroy_write_struct(&png, &info);
  if (!ok || bytes.empty()) throw StateError("Gagal encode PNG");
  return bytes;
}

// Does rendering and encoding on the calling thread, unlike shareCardImage, which moves the
// encoding away.
std::vector<std::uint8_t> captureCardPng(const CardKey& key) {
  SurfacePtr image = renderCardImage(key);
  return encodePng(image.get());
}

// The time goes into the name as it is: 1234 gives "tadarima_share_1234.png". Two calls with the
// same millisecond get the same path.
std::string shareImagePath(std::int64_t epochMs) {
  const std::string dir = tempDirOverride() ? *tempDirOverride() : std::string(g_get_tmp_dir());
  return dir + "/tadarima_share_" + std::to_string(epochMs) + ".png";
}

void writeShareFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // In a shared temporary folder anyone may have put a file or a link under this name first.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) failWrite(path, errno);
  // O_EXCL makes the open fail if the name exists again after the unlink, and mode 0600 limits the
  // file to its owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) failWrite(path, errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // Interrupted by a signal before anything was written: try the same bytes again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved first, since close and unlink may overwrite it. A write of 0 bytes sets no
      // errno, so EIO stands in.
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(path.c_str());
      failWrite(path, err);
    }
    // A write may take just part of the data; the loop goes on from there.
    done += static_cast<std::size_t>(n);
  }
  // Brings a late disk error out here, before the path is given to another program.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    failWrite(path, err);
  }
  if (::close(fd) != 0) failWrite(path, errno);
}

std::optional<std::string> lastShareFile() { return lastFile(); }

// Passing nullopt goes back to the system's temporary folder.
void setShareTempDirForTests(std::optional<std::string> dir) { tempDirOverride() = std::move(dir); }

std::optional<ui::ShareRect> renderBoxOf(Gtk::Widget* context) {
  if (!context) return std::nullopt;
  GtkWidget* w = context->gobj();
  GtkWidget* top = gtk_widget_get_toplevel(w);
  if (!gtk_widget_is_toplevel(top) || !gtk_widget_get_realized(w)) return std::nullopt;
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  int x = 0, y = 0;
  // GTK gives a widget a 1 × 1 allocation before its first layout, so such a size counts as not
  // laid out yet. The position returned is relative to the toplevel window.
  if (a.width <= 1 || a.height <= 1 || !gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y)) return std::nullopt;
  return ui::ShareRect{double(x), double(y), double(a.width), double(a.height)};
}

Task<void> shareCardImage(std::shared_ptr<ui::ShareFacility> facility, std::optional<ui::ShareRect> anchor,
                          const CardKey& key, std::string text, std::function<bool()> stillShown) {
  // Rendered before the first co_await, so the picture shows the card as it was when the share
  // began.
  SurfacePtr image = renderCardImage(key);
  const std::string path = shareImagePath(epochMillis());
  // Takes the old path out at once: the worker is about to delete that file, and if writing fails
  // nothing should still name it.
  const std::optional<std::string> previous = std::exchange(lastFile(), std::nullopt);
  // Encoding and the disk stay off the UI thread.
  std::function<bool()> write = [image, path, previous] {
    // An equal path is left to writeShareFile, which removes the old file itself.
    if (previous && *previous != path) ::unlink(previous->c_str());
    writeShareFile(path, encodePng(image.get()));
    return true;
  };
  auto written = ui::runOffMain<bool>(std::move(write));
  co_await written;
  // The screen may have gone while the file was written: the sheet must not open over another one.
  if (stillShown && !stillShown()) {
    ::unlink(path.c_str());
    // lastFile stays empty here, as the new file has just been deleted.
    co_return;
  }
  // Recorded before sharing, so the next share can delete the file even if this one fails. The
  // file itself stays on disk when the sheet is done.
  lastFile() = path;
  auto shared = facility->shareFiles({ui::ShareFile{path, "image/png"}}, std::move(text), anchor);
  co_await shared;
}

}  // namespace td
