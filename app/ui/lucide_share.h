#pragma once
// The share icon: three small circles joined by two lines, a built-in 24 × 24 stroke drawing
// (stroke width 2, round caps and joins, no fill) painted in one colour.
#include <gtkmm/drawingarea.h>

#include "ui/theme.h"

namespace td {

struct LucideShareGeometry {
  struct Circle {
    double cx, cy, r;
  };
  struct Line {
    double x1, y1, x2, y2;
  };
  static constexpr double kViewBox = 24, kStroke = 2;
  static constexpr Circle circles[3] = {{18, 5, 3}, {6, 12, 3}, {18, 19, 3}};
  static constexpr Line lines[2] = {{8.59, 13.51, 15.42, 17.49}, {15.41, 6.51, 8.59, 10.49}};
};

// Draws the icon scaled to fit the box (x, y, w, h) whole, centred.
void drawLucideShare(cairo_t* cr, double x, double y, double w, double h, Color color);

class LucideShare : public Gtk::DrawingArea {
public:
  LucideShare(double size, Color color);
  double size() const { return size_; }
  Color color() const { return color_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  double size_;
  Color color_;
};

}  // namespace td
