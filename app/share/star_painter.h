#pragma once
// The eight-pointed star behind the page count of the "Geometri" card: two squares, one standing on
// a corner and one upright, and two circles inside them, stroked in gold.
#include <cairo.h>

#include <array>

#include "ui/theme.h"

namespace td {

struct StarPoint {
  double x = 0, y = 0;
};

class StarPainter {
public:
  Color color{0xFFE7C15C};
  double lineWidth = 1.6;

  // The corners of the square at angle `a` in a box of width × height, starting at a.
  static std::array<StarPoint, 4> square(double width, double height, double a);
  // Strokes the star into the box (0, 0, width, height) of `cr`'s user space.
  void paint(cairo_t* cr, double width, double height) const;
  // Only a change of colour asks for a repaint.
  bool shouldRepaint(const StarPainter& old) const { return old.color != color; }
};

}  // namespace td
