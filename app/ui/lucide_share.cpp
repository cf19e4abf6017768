#include "ui/lucide_share.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace td {

void drawLucideShare(cairo_t* cr, double x, double y, double w, double h, Color color) {
  using G = LucideShareGeometry;
  double scale = std::min(w, h) / G::kViewBox;
  if (scale <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, x + (w - G::kViewBox * scale) / 2, y + (h - G::kViewBox * scale) / 2);
  cairo_scale(cr, scale, scale);
  cairo_set_line_width(cr, G::kStroke);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  color.setSource(cr);
  for (const auto& c : G::circles) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, c.cx, c.cy, c.r, 0, 2 * std::numbers::pi);
  }
  for (const auto& l : G::lines) {
    cairo_move_to(cr, l.x1, l.y1);
    cairo_line_to(cr, l.x2, l.y2);
  }
  // One stroke for the whole drawing, so overlaps of a translucent colour do not darken.
  cairo_stroke(cr);
  cairo_restore(cr);
}

LucideShare::LucideShare(double size, Color color) : size_(size), color_(color) {
  set_has_window(false);  // only drawn, often inside a button: no window to take its presses
  int px = static_cast<int>(std::ceil(size));
  set_size_request(px, px);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

bool LucideShare::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  drawLucideShare(cr->cobj(), 0, 0, get_allocated_width(), get_allocated_height(), color_);
  return true;
}

}  // namespace td
