/*
 * Computes and strokes a star made of two squares and two circles around the centre of a box. All
 * of them scale with the box's width through one radius, while the height only moves the centre.
 */
#include "share/star_painter.h"

#include <cmath>
#include <numbers>

namespace td {

namespace {
double radiusOf(double width) { return 0.96 * width / 2; }
}  // namespace

std::array<StarPoint, 4> StarPainter::square(double width, double height, double a) {
  const double cx = width / 2, cy = height / 2, r = radiusOf(width);
  std::array<StarPoint, 4> out;
  for (int k = 0; k < 4; ++k) {
    const double t = a + k * std::numbers::pi / 2;
    // With a 250 by 250 box the radius is 120, so the angle -pi/2 puts the first corner at (125,
    // 5), right above the centre.
    out[static_cast<std::size_t>(k)] = {cx + r * std::cos(t), cy + r * std::sin(t)};
  }
  return out;
}

void StarPainter::paint(cairo_t* cr, double width, double height) const {
  constexpr double pi = std::numbers::pi;
  const double cx = width / 2, cy = height / 2, r = radiusOf(width);
  cairo_save(cr);
  color.setSource(cr);
  cairo_set_line_width(cr, lineWidth);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (double a : {-pi / 2, -pi / 4}) {
    const auto pts = square(width, height, a);
    cairo_move_to(cr, pts[0].x, pts[0].y);
    for (std::size_t k = 1; k < pts.size(); ++k) cairo_line_to(cr, pts[k].x, pts[k].y);
    cairo_close_path(cr);
    cairo_stroke(cr);
  }
  cairo_new_sub_path(cr);
  // A square's edge lies about 0.707 r from the centre, so a circle of 0.66 r stays inside both
  // squares.
  cairo_arc(cr, cx, cy, 0.66 * r, 0, 2 * pi);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 1.28);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, 0.4 * r, 0, 2 * pi);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace td
