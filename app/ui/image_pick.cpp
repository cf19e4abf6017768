/*
 * Turns a picture file or an in-memory pixbuf into JPEG bytes with a name and pixel size. Both end
 * in encode, which sets the picture upright, flattens transparency, shrinks it to the width limit
 * and compresses it; a file is first read under a byte cap and decoded. pickImage gets a path from
 * the test chooser or the host's file dialog, then hands that work to runOffMain. Failures are
 * thrown as Exception, while no chosen path gives an empty optional.
 */
#include "ui/image_pick.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>

#include "core/completer.h"
#include "core/errors.h"
#include "core/gobj.h"
#include "core/host_access.h"
#include "ui/off_main.h"

namespace td::ui {

namespace {

// A picture larger than this on its long side is decoded at this size: a small file can declare a
// huge canvas, and nothing we do with a picked photo needs more.
constexpr int kMaxDecodedSide = 8192;
// The most we read of a picked file.
constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;

// While this holds an empty function, pickImage uses the host's dialog.
std::function<std::optional<std::string>()>& fakeChooser() {
  static std::function<std::optional<std::string>()> f;
  return f;
}

std::string jpegName(const std::string& path) {
  GCharPtr base(g_path_get_basename(path.c_str()));
  std::string name = base ? base.get() : "";
  if (name == "." || name == "/" || name.empty()) name = "gambar";
  // Only the last extension goes, and a leading dot doesn't count as one: "a.b.png" gives
  // "a.b.jpg", ".png" gives ".png.jpg".
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name + ".jpg";
}

// The loader emits this once it knows the size and before it allocates pixels, so the limit also
// bounds memory. A 16384 × 1 picture becomes 8192 × 1, the height being raised from 0.
void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer) {
  const int side = std::max(width, height);
  if (side <= kMaxDecodedSide) return;
  const double f = double(kMaxDecodedSide) / side;
  gdk_pixbuf_loader_set_size(loader, std::max(1, int(width * f)), std::max(1, int(height * f)));
}

// Decodes `data` with a pixbuf loader (what the file's bytes say it is, whatever its name).
GPtr<GdkPixbuf> decodeBytes(const guchar* data, std::size_t size) {
  GPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), nullptr);
  GError* err = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader.get(), data, size, &err);
  // Closing is required even after a failed write.
  GError* closeErr = nullptr;
  bool closed = gdk_pixbuf_loader_close(loader.get(), ok ? &closeErr : nullptr);
  GErrorPtr owned(err), ownedClose(closeErr);
  GdkPixbuf* pb = ok && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!pb) throw Exception("Berkas ini bukan gambar yang bisa dibuka");
  // The loader owns the pixbuf it returns, so a reference is taken before the loader is released.
  return GPtr<GdkPixbuf>::ref(pb);
}

// Orientation applied, alpha flattened onto white: an opaque RGB picture the right way up.
GPtr<GdkPixbuf> upright(GdkPixbuf* src) {
  GPtr<GdkPixbuf> turned(gdk_pixbuf_apply_embedded_orientation(src));
  if (!turned) throw Exception("Gambar tidak bisa diputar");
  GdkPixbuf* p = turned.get();
  if (!gdk_pixbuf_get_has_alpha(p)) return turned;
  const int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p);
  GPtr<GdkPixbuf> out(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h));
  if (!out) throw Exception("Gambar terlalu besar");
  const int sn = gdk_pixbuf_get_n_channels(p), ss = gdk_pixbuf_get_rowstride(p);
  const int ds = gdk_pixbuf_get_rowstride(out.get());
  const guchar* sp = gdk_pixbuf_read_pixels(p);
  guchar* dp = gdk_pixbuf_get_pixels(out.get());
  for (int y = 0; y < h; ++y) {
    // Rows may be padded, so each starts at a multiple of the rowstride; the wider type keeps that
    // product from overflowing int.
    const guchar* s = sp + std::ptrdiff_t(y) * ss;
    guchar* d = dp + std::ptrdiff_t(y) * ds;
    for (int x = 0; x < w; ++x, s += sn, d += 3) {
      const unsigned a = s[3];
      // Blends over white, with 127 added to round to nearest: black at alpha 128 gives (0 + 255 ×
      // 127 + 127) / 255 = 127, and alpha 0 gives 255.
      for (int c = 0; c < 3; ++c) d[c] = guchar((s[c] * a + 255u * (255u - a) + 127u) / 255u);
    }
  }
  return out;
}

PickedImage encode(GdkPixbuf* src, const std::string& name, ImagePickOptions options) {
  // Comes before the width check, because a quarter turn swaps width and height.
  GPtr<GdkPixbuf> pb = upright(src);
  int w = gdk_pixbuf_get_width(pb.get()), h = gdk_pixbuf_get_height(pb.get());
  // Only shrinks, and a limit of 0 or less means none. With a limit of 1000, 4000 × 3000 becomes
  // 1000 × 750; the height never falls below 1.
  if (options.maxWidth > 0 && w > options.maxWidth) {
    const int nh = std::max(1, int(std::lround(double(h) * options.maxWidth / w)));
    GPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(pb.get(), options.maxWidth, nh, GDK_INTERP_BILINEAR));
    if (!scaled) throw Exception("Gambar tidak bisa diperkecil");
    pb = std::move(scaled);
    w = options.maxWidth;
    h = nh;
  }
  const std::string quality = std::to_string(std::clamp(options.quality, 1, 100));
  gchar* buf = nullptr;
  gsize size = 0;
  GError* err = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pb.get(), &buf, &size, "jpeg", &err, "quality", quality.c_str(), nullptr)) {
    GErrorPtr owned(err);
    // The message is copied into the exception before owned frees the error.
    throw Exception(std::string("Gambar tidak bisa disimpan sebagai JPEG: ") + (err ? err->message : ""));
  }
  PickedImage out;
  // GLib allocated buf, so the bytes are copied out and it is released with g_free.
  out.bytes.assign(reinterpret_cast<std::uint8_t*>(buf), reinterpret_cast<std::uint8_t*>(buf) + size);
  g_free(buf);
  out.name = name;
  out.width = w;
  out.height = h;
  return out;
}

std::vector<guchar> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("Berkas tidak bisa dibaca: " + path);
  std::vector<guchar> data;
  char chunk[64 * 1024];
  // The last, short chunk makes read fail but still counts: 100000 bytes arrive as 65536 and then
  // 34464, and the next pass gets 0 and stops.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    data.insert(data.end(), chunk, chunk + in.gcount());
    if (data.size() > kMaxFileBytes) throw Exception("Berkas gambar terlalu besar");
  }
  // The loop also ends on an I/O error; bad() tells that from the normal end of file.
  if (in.bad()) throw Exception("Berkas tidak bisa dibaca: " + path);
  return data;
}

// Parent window for the file dialog. A view outside any window has a toplevel that is not a
// GtkWindow, hence the type check; the result is then null.
GtkWindow* hostWindow() {
  auto* host = appHost();
  if (!host || !host->view()) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(host->view());
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

}  // namespace

PickedImage encodePickedImage(const std::string& path, ImagePickOptions options) {
  auto data = readFile(path);
  GPtr<GdkPixbuf> pb = decodeBytes(data.data(), data.size());
  return encode(pb.get(), jpegName(path), options);
}

PickedImage encodePixbuf(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf, const std::string& name, ImagePickOptions options) {
  if (!pixbuf) throw Exception("Tidak ada gambar");
  return encode(pixbuf->gobj(), jpegName(name), options);
}

Glib::RefPtr<Gdk::Pixbuf> decodePickedImage(const PickedImage& image) {
  GPtr<GdkPixbuf> pb = decodeBytes(image.bytes.data(), image.bytes.size());
  // Passing false hands our reference to the RefPtr instead of adding a second one.
  return Glib::wrap(pb.release(), false);
}

void setFakeImageChooserForTests(std::function<std::optional<std::string>()> next) { fakeChooser() = std::move(next); }

Task<std::optional<PickedImage>> pickImage(ImagePickOptions options) {
  std::optional<std::string> path;
  if (fakeChooser()) {
    path = fakeChooser()();
  } else {
    auto* plugins = appPlugins();
    auto* chooser = plugins ? plugins->fileChooser() : nullptr;
    if (!chooser) throw Exception("Pemilih berkas tidak tersedia");
    Completer<std::optional<std::string>> chosen;
    // The callback keeps its own copy of the completer, and the coroutine waits below until it
    // delivers a path or nothing.
    chooser->openImage(hostWindow(), [chosen](std::optional<std::string> p) mutable { chosen.complete(std::move(p)); });
    path = co_await chosen.future();
  }
  if (!path) co_return std::nullopt;
  // Decoding a camera photo takes longer than a frame.
  std::function<PickedImage()> work = [p = *path, options] { return encodePickedImage(p, options); };
  // The job owns copies of the path and options, so it refers to nothing in this coroutine.
  co_return co_await runOffMain<PickedImage>(std::move(work));
}

// Goes by the name's ending alone, ignoring case: "Foto.PNG" is image/png, and a name with any
// other ending, or none, counts as JPEG.
std::string mimeFromName(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto endsWith = [&](std::string_view tail) {
    return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (endsWith(".png")) return "image/png";
  if (endsWith(".webp")) return "image/webp";
  return "image/jpeg";
}

}  // namespace td::ui
