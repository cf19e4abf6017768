#include "ui/icons.h"

#include <cmath>
#include <map>
#include <memory>

#include "ui/assets.h"

namespace td::ui {

std::string iconAssetName(const Icon& icon) { return "assets/icons/" + icon.name + ".svg"; }

namespace {
// Drawings are parsed once per process.
const AssetPicture* picture(const Icon& icon) {
  static std::map<std::string, std::unique_ptr<AssetPicture>> cache;
  auto& slot = cache[icon.name];
  if (!slot) slot = std::make_unique<AssetPicture>(AssetPicture::load(iconAssetName(icon)));
  return *slot ? slot.get() : nullptr;
}
}  // namespace

bool drawIcon(cairo_t* cr, const Icon& icon, double x, double y, double size, Color color) {
  if (icon.name.empty()) return true;
  const AssetPicture* pic = picture(icon);
  if (!pic) return false;
  cairo_save(cr);
  color.setSource(cr);
  pic->maskFit(cr, x, y, size, size);
  cairo_restore(cr);
  return true;
}

Glib::RefPtr<Gdk::Pixbuf> iconPixbuf(const Icon& icon, int size, Color color) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  drawIcon(cr, icon, 0, 0, size, color);
  cairo_destroy(cr);
  GdkPixbuf* pb = gdk_pixbuf_get_from_surface(s, 0, 0, size, size);
  cairo_surface_destroy(s);
  return Glib::wrap(pb);
}

IconView::IconView(Icon icon, double size, Color color) : icon_(std::move(icon)), size_(size), color_(color) {
  // Only drawn: without a window of its own it never takes a pointer press from the button or row
  // it sits in (a window mapped or allocated after the button's lies above the button's input).
  set_has_window(false);
  int px = static_cast<int>(std::ceil(size));
  set_size_request(px, px);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

void IconView::set(Icon icon, Color color) {
  icon_ = std::move(icon);
  color_ = color;
  queue_draw();
}

bool IconView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double w = get_allocated_width(), h = get_allocated_height();
  drawIcon(cr->cobj(), icon_, (w - size_) / 2, (h - size_) / 2, size_, color_);
  return true;
}

}  // namespace td::ui
