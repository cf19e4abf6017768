/*
 * Paints the ground of the share card from a prepared background or from a decoded photo. Both
 * kinds of picture go through coverRect, which finds the enlarged rectangle, and clipTo, which
 * cuts it back to the box; a gradient fills the box directly. Prepared pictures are kept in a map
 * for the whole run, while a photo is turned into a cairo surface once and owned by its CardPhoto.
 */
#include "share/card_background.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include "core/errors.h"
#include "ui/assets.h"

namespace td {

namespace {

// Narrows the current clip, so callers wrap it in cairo_save and cairo_restore.
void clipTo(cairo_t* cr, double x, double y, double w, double h) {
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
}

// A picture of `pw` × `ph` scaled to cover the box, centred: the rectangle it is drawn in.
void coverRect(double pw, double ph, double x, double y, double w, double h, double& ox, double& oy, double& ow,
               double& oh) {
  // The larger ratio leaves no gap. A 400 × 300 picture in a 360 × 640 box has ratios 0.9 and
  // 2.133; with 2.133 it becomes about 853 × 640 and starts at x = -247, so both sides are cut
  // equally. Width and height of the picture must be above zero.
  const double s = std::max(w / pw, h / ph);
  ow = pw * s;
  oh = ph * s;
  ox = x + (w - ow) / 2;
  oy = y + (h - oh) / 2;
}

}  // namespace

// The order matters: a composed card picks its background by index in this list, and index 0 is
// what an index out of range falls back to.
const std::vector<Bg>& shareBackgrounds() {
  static const std::vector<Bg> all = {
      {"Mandala", "assets/share/art_mandala.jpg", {}},
      {"Fajar", "assets/share/art_dawn.jpg", {}},
      {"Polos", std::nullopt, {Color{0xFF1F6B4A}, Color{0xFF14503A}}},
  };
  return all;
}

const std::vector<Color>& defaultBackgroundGradient() {
  static const std::vector<Color> g = {Color{0xFF1F6B4A}, Color{0xFF14503A}};
  return g;
}

void paintGradient(cairo_t* cr, const std::vector<Color>& colors, double x, double y, double w, double h) {
  if (colors.empty()) return;
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  // Spreads the stops evenly: three colours land at 0, 0.5 and 1. A single colour divides by 1
  // instead of 0 and lands at 0.
  const double n = colors.size() > 1 ? double(colors.size() - 1) : 1;
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const Color c = colors[i];
    cairo_pattern_add_color_stop_rgba(p, double(i) / n, c.r(), c.g(), c.b(), c.a());
  }
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(p);
}

bool paintPreparedBackground(cairo_t* cr, const Bg& bg, double x, double y, double w, double h) {
  if (!bg.picture) {
    paintGradient(cr, bg.gradient, x, y, w, h);
    return true;
  }
  // Loaded once per run; a drawing is drawn at the context's own resolution.
  static std::map<std::string, ui::AssetPicture> pictures;
  auto it = pictures.find(*bg.picture);
  // The result is stored even when loading failed, so a missing picture is not tried again in this
  // run.
  if (it == pictures.end()) it = pictures.emplace(*bg.picture, ui::AssetPicture::load(*bg.picture)).first;
  const ui::AssetPicture& pic = it->second;
  // A zero size would make coverRect divide by zero, so it is treated like a picture that did not
  // load.
  if (!pic || pic.width() <= 0 || pic.height() <= 0) {
    paintGradient(cr, defaultBackgroundGradient(), x, y, w, h);
    return false;
  }
  double ox, oy, ow, oh;
  coverRect(pic.width(), pic.height(), x, y, w, h, ox, oy, ow, oh);
  cairo_save(cr);
  clipTo(cr, x, y, w, h);
  pic.drawFit(cr, ox, oy, ow, oh);
  cairo_restore(cr);
  return true;
}

std::shared_ptr<const CardPhoto> CardPhoto::decode(const ui::PickedImage& image) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* err = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, image.bytes.data(), image.bytes.size(), &err);
  g_clear_error(&err);
  // Close must run even after a failed write, so it stands before `&& ok`. It also reports data
  // that ends too early, which the write alone may accept.
  ok = gdk_pixbuf_loader_close(loader, ok ? &err : nullptr) && ok;
  g_clear_error(&err);
  // The pixbuf belongs to the loader, so the loader is released only after the pixels are copied
  // or on the way out with an exception.
  GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!pb) {
    g_object_unref(loader);
    throw Exception("Foto tidak bisa dibuka");
  }
  const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  const int n = gdk_pixbuf_get_n_channels(pb), rs = gdk_pixbuf_get_rowstride(pb);
  const bool alpha = gdk_pixbuf_get_has_alpha(pb);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    g_object_unref(loader);
    throw Exception("Foto terlalu besar");
  }
  const guchar* src = gdk_pixbuf_read_pixels(pb);
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int ds = cairo_image_surface_get_stride(s);
  for (int yy = 0; yy < h; ++yy) {
    // Rows may be padded, so each one is found by its stride, not by width times channels.
    const guchar* p = src + std::ptrdiff_t(yy) * rs;
    auto* d = reinterpret_cast<std::uint32_t*>(dst + std::ptrdiff_t(yy) * ds);
    for (int xx = 0; xx < w; ++xx, p += n) {
      // The crop is opaque already; any alpha left is flattened onto white.
      const unsigned a = alpha ? p[3] : 255u;
      // Blends with white, the 127 rounding to the nearest value: black at alpha 128 gives (0 +
      // 32385 + 127) / 255 = 127, and alpha 255 leaves v unchanged.
      auto c = [a](unsigned v) { return (v * a + 255u * (255u - a) + 127u) / 255u; };
      d[xx] = 0xFF000000u | (c(p[0]) << 16) | (c(p[1]) << 8) | c(p[2]);
    }
  }
  // Cairo must be told that the pixels were written behind its back.
  cairo_surface_mark_dirty(s);
  g_object_unref(loader);
  // The constructor is private, which rules out make_shared.
  auto photo = std::shared_ptr<CardPhoto>(new CardPhoto());
  photo->image_ = image;
  photo->surface_ = s;
  photo->width_ = w;
  photo->height_ = h;
  return photo;
}

CardPhoto::~CardPhoto() {
  if (surface_) cairo_surface_destroy(surface_);
}

void CardPhoto::paintCover(cairo_t* cr, double x, double y, double w, double h) const {
  if (!surface_ || width_ <= 0 || height_ <= 0) return;
  double ox, oy, ow, oh;
  coverRect(width_, height_, x, y, w, h, ox, oy, ow, oh);
  cairo_save(cr);
  clipTo(cr, x, y, w, h);
  cairo_translate(cr, ox, oy);
  // After this scale one unit is one photo pixel, so painting the surface at 0, 0 fills exactly
  // the rectangle from coverRect.
  cairo_scale(cr, ow / width_, oh / height_);
  cairo_set_source_surface(cr, surface_, 0, 0);
  // Filter and extend belong to the source pattern, so they are set after the source.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);  // no dark seam at the edges
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace td
