#pragma once
// The few SVG features our own drawings use (icons, brand marks), drawn straight with cairo: a
// start that shows them then never loads librsvg, libxml2 and ICU. A document that uses anything
// else is refused whole, and the caller draws it with librsvg instead.
//
// Understood: one <svg> with width, height and a viewBox; <path>, <rect>, <circle>, <ellipse>,
// <line>, <polyline>, <polygon>, in it or in <g> groups that set how they are painted; the
// attributes fill and stroke (none, #rgb, #rrggbb or a linear gradient of the bounding box
// defined before), fill-opacity, stroke-opacity, stroke-width, stroke-linecap, stroke-linejoin,
// fill-rule, and the shapes' geometry; <defs> holding <linearGradient>s of <stop>s; comments and
// an XML declaration.
#include <cairo.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace td::ui {

class SimpleSvg {
public:
  // The drawing, or nothing when `text` uses what is not understood (or is malformed).
  static std::optional<SimpleSvg> parse(std::string_view text);
  static std::optional<SimpleSvg> load(const std::string& path);

  // The intrinsic size in pixels (width and height, else the viewBox's).
  double width() const { return w_; }
  double height() const { return h_; }
  // Draws the document so that its viewport fills the box (x, y, w, h), as librsvg's
  // render_document does (the viewBox fitted, aspect kept, centred).
  void render(cairo_t* cr, double x, double y, double w, double h) const;

  struct Stop {
    double offset, r, g, b, a;
  };
  // A gradient along (x1, y1)-(x2, y2), in fractions of the painted shape's bounding box.
  struct Gradient {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 0;
    std::vector<Stop> stops;
  };
  struct Paint {
    bool none = true;
    double r = 0, g = 0, b = 0;
    int gradient = -1;  // an index into the document's gradients, or a plain colour
  };
  enum class Op { move, line, curve, close, arc };
  struct Segment {
    Op op;
    double v[7];  // move/line: x y; curve: x1 y1 x2 y2 x y; arc: cx cy rx ry angle a1 a2 (drawn clockwise if a2 > a1)
  };
  struct Shape {
    std::vector<Segment> path;
    Paint fill, stroke;
    double fillOpacity = 1, strokeOpacity = 1;
    double strokeWidth = 1;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    cairo_fill_rule_t rule = CAIRO_FILL_RULE_WINDING;
  };

private:
  double w_ = 0, h_ = 0;
  double vbX_ = 0, vbY_ = 0, vbW_ = 0, vbH_ = 0;
  std::vector<Shape> shapes_;
  std::vector<Gradient> gradients_;
  void setSource(cairo_t* cr, const Paint& paint, double opacity) const;
};

}  // namespace td::ui
