/*
 * Reads a small subset of SVG into shapes and gradients and paints them with cairo.
 * SimpleSvg::parse walks the tags with a stack of open elements, where a group's painting passes
 * down to its children; shapePath and pathData turn each shape into move, line, curve, arc and
 * close segments, which render replays. Whatever falls outside the subset makes the whole parse
 * return nothing, so a drawing is never shown with parts silently left out. A gradient must be
 * defined before a shape names it, because the lookup happens while parsing.
 */
#include "ui/simple_svg.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace td::ui {
namespace {

constexpr double kPi = 3.14159265358979323846;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A number of SVG's grammar at `i` (after separators), advancing past it.
std::optional<double> number(std::string_view s, size_t& i) {
  while (i < s.size() && (isSpace(s[i]) || s[i] == ',')) ++i;
  // A failed read puts `i` back here, past the separators but before the sign, so the caller can
  // still see what stopped it.
  const size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Digits on both sides of the point count together, so "5." and ".5" are numbers while "." and
  // "-" are not. A number ends where the grammar ends it, without needing a separator: "1.5.5"
  // reads as 1.5 and .5, "10-5" as 10 and -5.
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) {
    i = start;
    return std::nullopt;
  }
  // The exponent is taken only when a digit follows it. In "2em" the number is 2 and `i` stays at
  // the "e", which lets length() refuse the unit.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      i = j;
    }
  }
  // Not strtod: the C locale's decimal point is the program's locale's.
  const std::string text(s.substr(start, i - start));
  return g_ascii_strtod(text.c_str(), nullptr);
}

// An arc's flag: one digit 0 or 1, which may run into the next number ("a1 1 0 011 1").
std::optional<bool> flag(std::string_view s, size_t& i) {
  while (i < s.size() && (isSpace(s[i]) || s[i] == ',')) ++i;
  // Takes exactly one character. In "011 1" the two flags read 0 and 1, and number() then finds 1
  // and 1 for the end point; number() alone would have read 11 from the first three digits.
  if (i < s.size() && (s[i] == '0' || s[i] == '1')) return s[i++] == '1';
  return std::nullopt;
}

bool onlySpace(std::string_view s, size_t i) {
  while (i < s.size() && isSpace(s[i])) ++i;
  return i == s.size();
}

// A whole attribute holding one number, with "px" allowed.
std::optional<double> length(std::string_view s) {
  size_t i = 0;
  auto v = number(s, i);
  if (!v) return std::nullopt;
  if (s.substr(i, 2) == "px") i += 2;
  if (!onlySpace(s, i)) return std::nullopt;
  return v;
}

using Ids = std::map<std::string, int, std::less<>>;

// Two outcomes must be kept apart: "none" is a valid paint that draws nothing, while an empty
// optional means the value is not understood and ends the parse. Colour names such as "red" fall
// in the second group.
std::optional<SimpleSvg::Paint> paint(std::string_view s, const Ids& gradients) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  SimpleSvg::Paint p;
  if (s == "none") return p;
  if (s.starts_with("url(#") && s.ends_with(")")) {
    // The five characters of "url(#" and the closing bracket are dropped: "url(#a)" has 7
    // characters, so one is taken from position 5, giving "a".
    auto it = gradients.find(s.substr(5, s.size() - 6));
    if (it == gradients.end()) return std::nullopt;  // a pattern, or defined further on
    p.none = false;
    p.gradient = it->second;
    return p;
  }
  if (s.empty() || s[0] != '#' || (s.size() != 4 && s.size() != 7)) return std::nullopt;
  // Checking the digits first means std::stoi below cannot throw.
  for (size_t i = 1; i < s.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
  auto hex = [&](size_t at, size_t n) { return std::stoi(std::string(s.substr(at, n)), nullptr, 16); };
  p.none = false;
  // A short colour doubles each digit, which is a multiplication by 17: in "#f80", f is 15 * 17 =
  // 255 and 8 is 8 * 17 = 136, the same as "#ff8800".
  if (s.size() == 4) {
    p.r = hex(1, 1) * 17 / 255.0;
    p.g = hex(2, 1) * 17 / 255.0;
    p.b = hex(3, 1) * 17 / 255.0;
  } else {
    p.r = hex(1, 2) / 255.0;
    p.g = hex(3, 2) / 255.0;
    p.b = hex(5, 2) / 255.0;
  }
  return p;
}

using Segment = SimpleSvg::Segment;
using Op = SimpleSvg::Op;

void moveTo(std::vector<Segment>& out, double x, double y) { out.push_back({Op::move, {x, y}}); }
void lineTo(std::vector<Segment>& out, double x, double y) { out.push_back({Op::line, {x, y}}); }

// The endpoint arc from (x1, y1) to (x2, y2) as a centre arc (the SVG's own conversion, with its
// radii scaled up when they cannot reach).
void arcTo(std::vector<Segment>& out, double x1, double y1, double rx, double ry, double angle, bool large, bool sweep,
           double x2, double y2) {
  if (x1 == x2 && y1 == y2) return;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    lineTo(out, x2, y2);
    return;
  }
  const double phi = angle * kPi / 180, c = std::cos(phi), s = std::sin(phi);
  const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
  const double px = c * dx + s * dy, py = -s * dx + c * dy;
  // Above 1, the radii are too small to span the two points. From (0,0) to (10,0) with radii 1, px
  // is -5 and lambda 25, so both radii grow by 5 and the centre falls on the midpoint (5,0).
  const double lambda = (px * px) / (rx * rx) + (py * py) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * py * py - ry * ry * px * px;
  const double den = rx * rx * py * py + ry * ry * px * px;
  // After the scaling above, the numerator should be zero but rounding can leave it slightly
  // negative; without the clamp the square root would be NaN and spoil every coordinate of the
  // arc.
  double k = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  // Two ellipses pass through both points, and this sign picks the centre of the one that the two
  // flags ask for.
  if (large == sweep) k = -k;
  const double cpx = k * rx * py / ry, cpy = -k * ry * px / rx;
  const double cx = c * cpx - s * cpy + (x1 + x2) / 2, cy = s * cpx + c * cpy + (y1 + y2) / 2;
  const double a1 = std::atan2((py - cpy) / ry, (px - cpx) / rx);
  double delta = std::atan2((-py - cpy) / ry, (-px - cpx) / rx) - a1;
  // The difference of two angles may point the wrong way round, so a full turn corrects it. From
  // 3π/4 to -3π/4 it is -3π/2; with sweep set it becomes π/2, the short way through π.
  if (sweep && delta < 0) delta += 2 * kPi;
  if (!sweep && delta > 0) delta -= 2 * kPi;
  // The order is the one render reads: centre, radii, rotation, start angle, end angle. The end
  // may lie below the start, and that is how the direction is carried.
  out.push_back({Op::arc, {cx, cy, rx, ry, phi, a1, a1 + delta}});
}

// Path data into segments; nothing on a syntax error.
std::optional<std::vector<Segment>> pathData(std::string_view d) {
  std::vector<Segment> out;
  size_t i = 0;
  char cmd = 0;
  double cx = 0, cy = 0, sx = 0, sy = 0;  // current point, start of the subpath
  double lcx = 0, lcy = 0;                // the last curve's second control point
  bool lastCurve = false, open = false;
  auto num = [&]() { return number(d, i); };
  // One command with its arguments per round. Without a new letter the previous command repeats,
  // so "L1 1 2 2" draws two lines; a number at the very start or after a close has nothing to
  // repeat and is an error.
  while (true) {
    while (i < d.size() && (isSpace(d[i]) || d[i] == ',')) ++i;
    if (i == d.size()) break;
    if (std::isalpha(static_cast<unsigned char>(d[i]))) {
      cmd = d[i++];
    } else if (cmd == 0 || cmd == 'z' || cmd == 'Z') {
      return std::nullopt;
    }
    const bool rel = std::islower(static_cast<unsigned char>(cmd));
    // Relative commands add the current point to their coordinates and absolute ones add zero, so
    // the cases below need no separate forms.
    const double ox = rel ? cx : 0, oy = rel ? cy : 0;
    bool curve = false;
    switch (cmd) {
      case 'M':
      case 'm': {
        // Each initialiser in a declaration finishes before the next begins, so x is read before
        // y. As arguments of one function call, the two reads would have no fixed order.
        auto x = num(), y = num();
        if (!x || !y) return std::nullopt;
        cx = ox + *x, cy = oy + *y, sx = cx, sy = cy;
        moveTo(out, cx, cy);
        open = true;
        cmd = rel ? 'l' : 'L';  // pairs that follow are lines
        break;
      }
      case 'L':
      case 'l': {
        auto x = num(), y = num();
        if (!x || !y || !open) return std::nullopt;
        cx = ox + *x, cy = oy + *y;
        lineTo(out, cx, cy);
        break;
      }
      case 'H':
      case 'h': {
        auto x = num();
        if (!x || !open) return std::nullopt;
        cx = ox + *x;
        lineTo(out, cx, cy);
        break;
      }
      case 'V':
      case 'v': {
        auto y = num();
        if (!y || !open) return std::nullopt;
        cy = oy + *y;
        lineTo(out, cx, cy);
        break;
      }
      case 'C':
      case 'c':
      case 'S':
      case 's': {
        const bool smooth = cmd == 'S' || cmd == 's';
        double x1, y1;
        if (smooth) {
          // The first control point mirrors the previous curve's second one about the current
          // point: at (10,10) with the last control at (8,6) it is (12,14). Unless the command
          // just before was a curve, it is the current point itself.
          x1 = lastCurve ? 2 * cx - lcx : cx;
          y1 = lastCurve ? 2 * cy - lcy : cy;
        } else {
          auto a = num(), b = num();
          if (!a || !b) return std::nullopt;
          x1 = ox + *a, y1 = oy + *b;
        }
        auto x2 = num(), y2 = num(), x = num(), y = num();
        if (!x2 || !y2 || !x || !y || !open) return std::nullopt;
        lcx = ox + *x2, lcy = oy + *y2;
        cx = ox + *x, cy = oy + *y;
        out.push_back({Op::curve, {x1, y1, lcx, lcy, cx, cy}});
        curve = true;
        break;
      }
      case 'A':
      case 'a': {
        auto rx = num(), ry = num(), angle = num();
        auto large = flag(d, i), sweep = flag(d, i);
        auto x = num(), y = num();
        if (!rx || !ry || !angle || !large || !sweep || !x || !y || !open) return std::nullopt;
        const double nx = ox + *x, ny = oy + *y;
        arcTo(out, cx, cy, *rx, *ry, *angle, *large, *sweep, nx, ny);
        cx = nx, cy = ny;
        break;
      }
      case 'Z':
      case 'z':
        if (!open) return std::nullopt;
        out.push_back({Op::close, {}});
        // The current point returns to where the subpath began, as cairo's does on closing. `open`
        // stays true, so a line may follow without a new move.
        cx = sx, cy = sy;
        break;
      default: return std::nullopt;  // quadratic curves and anything else: librsvg's
    }
    lastCurve = curve;
  }
  return out;
}

// One tag as nextTag reads it. The map yields attributes in order of name, not of the text, so
// code that loops over them must not depend on which came first.
struct Tag {
  std::string name;
  std::map<std::string, std::string, std::less<>> attrs;
  bool selfClosing = false;
  bool closing = false;
};

// The next tag from `i`, skipping comments, the XML declaration and white space; nothing at the end
// or on anything else (text, entities, CDATA, DOCTYPE).
std::optional<Tag> nextTag(std::string_view s, size_t& i, bool& end) {
  // Both the end of the text and a syntax error return nothing; `end` is what tells them apart.
  end = false;
  while (true) {
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i == s.size()) {
      end = true;
      return std::nullopt;
    }
    if (s[i] != '<') return std::nullopt;
    if (s.substr(i, 4) == "<!--") {
      const size_t close = s.find("-->", i + 4);
      if (close == std::string_view::npos) return std::nullopt;
      i = close + 3;
      continue;
    }
    if (s.substr(i, 5) == "<?xml") {
      const size_t close = s.find("?>", i);
      if (close == std::string_view::npos) return std::nullopt;
      i = close + 2;
      continue;
    }
    break;
  }
  Tag tag;
  ++i;
  if (i < s.size() && s[i] == '/') {
    tag.closing = true;
    ++i;
  }
  const size_t nameStart = i;
  while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == ':' || s[i] == '-')) ++i;
  tag.name = std::string(s.substr(nameStart, i - nameStart));
  // This also turns away DOCTYPE and CDATA: "!" is not a name character, so the name comes out
  // empty.
  if (tag.name.empty()) return std::nullopt;
  while (true) {
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i == s.size()) return std::nullopt;
    if (s[i] == '>') {
      ++i;
      return tag;
    }
    if (s.substr(i, 2) == "/>") {
      i += 2;
      tag.selfClosing = true;
      return tag;
    }
    if (tag.closing) return std::nullopt;
    const size_t a = i;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == ':' || s[i] == '-')) ++i;
    std::string name(s.substr(a, i - a));
    while (i < s.size() && isSpace(s[i])) ++i;
    if (name.empty() || i == s.size() || s[i] != '=') return std::nullopt;
    ++i;
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i == s.size() || (s[i] != '"' && s[i] != '\'')) return std::nullopt;
    const char quote = s[i++];
    const size_t close = s.find(quote, i);
    if (close == std::string_view::npos) return std::nullopt;
    std::string value(s.substr(i, close - i));
    // Entities are not decoded here, so a value holding one would be taken literally and wrongly;
    // the tag is refused instead.
    if (value.find('&') != std::string::npos || value.find('<') != std::string::npos) return std::nullopt;
    i = close + 1;
    // The insertion fails for a repeated attribute, which XML does not allow.
    if (!tag.attrs.emplace(std::move(name), std::move(value)).second) return std::nullopt;
  }
}

// A fraction: a number, or a percentage.
std::optional<double> fraction(std::string_view s) {
  // "50%" and "0.5" both give 0.5. The range is not limited here: "150%" gives 1.5, and the
  // callers clamp opacities and offsets but leave a gradient's end points as they are.
  size_t i = 0;
  auto v = number(s, i);
  if (!v) return std::nullopt;
  if (i < s.size() && s[i] == '%') {
    *v /= 100;
    ++i;
  }
  if (!onlySpace(s, i)) return std::nullopt;
  return v;
}

// What the root, groups and shapes may set on how they are painted; false for a value not
// understood.
bool applyStyle(const std::string& name, const std::string& value, SimpleSvg::Shape& style, const Ids& gradients) {
  if (name == "fill") {
    auto p = paint(value, gradients);
    if (!p) return false;
    style.fill = *p;
  } else if (name == "stroke") {
    auto p = paint(value, gradients);
    if (!p) return false;
    style.stroke = *p;
  } else if (name == "fill-opacity" || name == "stroke-opacity") {
    auto v = fraction(value);
    if (!v) return false;
    (name == "fill-opacity" ? style.fillOpacity : style.strokeOpacity) = std::clamp(*v, 0.0, 1.0);
  } else if (name == "stroke-width") {
    auto w = length(value);
    if (!w || *w < 0) return false;
    style.strokeWidth = *w;
  } else if (name == "stroke-linecap") {
    if (value == "butt")
      style.cap = CAIRO_LINE_CAP_BUTT;
    else if (value == "round")
      style.cap = CAIRO_LINE_CAP_ROUND;
    else if (value == "square")
      style.cap = CAIRO_LINE_CAP_SQUARE;
    else
      return false;
  } else if (name == "stroke-linejoin") {
    if (value == "miter")
      style.join = CAIRO_LINE_JOIN_MITER;
    else if (value == "round")
      style.join = CAIRO_LINE_JOIN_ROUND;
    else if (value == "bevel")
      style.join = CAIRO_LINE_JOIN_BEVEL;
    else
      return false;
  } else if (name == "fill-rule") {
    if (value == "nonzero")
      style.rule = CAIRO_FILL_RULE_WINDING;
    else if (value == "evenodd")
      style.rule = CAIRO_FILL_RULE_EVEN_ODD;
    else
      return false;
  } else {
    return false;
  }
  return true;
}

// Must list the same names as applyStyle. Callers ask here first, so a name known only to
// applyStyle would never reach it, and one known only here would fail the parse.
bool isStyle(const std::string& name) {
  return name == "fill" || name == "stroke" || name == "stroke-width" || name == "stroke-linecap" ||
         name == "stroke-linejoin" || name == "fill-rule" || name == "fill-opacity" || name == "stroke-opacity";
}

void ellipsePath(std::vector<Segment>& out, double cx, double cy, double rx, double ry) {
  // The move goes to angle 0 of the ellipse, exactly where the arc begins, so cairo adds no
  // visible line to join them.
  moveTo(out, cx + rx, cy);
  out.push_back({Op::arc, {cx, cy, rx, ry, 0, 0, 2 * kPi}});
  out.push_back({Op::close, {}});
}

// A shape element's path; nothing for an attribute it does not take or a bad value.
std::optional<std::vector<Segment>> shapePath(const Tag& tag, SimpleSvg::Shape& style, const Ids& gradients) {
  std::map<std::string, double> geo;
  std::optional<std::vector<Segment>> path;
  std::string points;
  bool hasPoints = false;
  for (const auto& [name, value] : tag.attrs) {
    if (isStyle(name)) {
      if (!applyStyle(name, value, style, gradients)) return std::nullopt;
    } else if (name == "d" && tag.name == "path") {
      path = pathData(value);
      if (!path) return std::nullopt;
    } else if (name == "points" && (tag.name == "polyline" || tag.name == "polygon")) {
      points = value;
      hasPoints = true;
    } else if (name == "id") {
    } else {
      // Any other attribute must be a plain length, and which ones suit the element is checked
      // further down. A "transform" already fails here, as its value is not a number.
      auto v = length(value);
      if (!v) return std::nullopt;
      geo[name] = *v;
    }
  }
  // Refuses numeric attributes that the element does not take. For example, opacity="0.5" on a
  // rect parses as a number, but ignoring it would draw the shape too dark.
  auto take = [&](std::initializer_list<const char*> allowed) {
    for (const auto& [name, v] : geo)
      if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return name == a; })) return false;
    return true;
  };
  auto at = [&](const char* name) { return geo.count(name) ? geo[name] : 0.0; };
  std::vector<Segment> out;
  if (tag.name == "path") {
    if (!geo.empty()) return std::nullopt;
    return path ? std::move(*path) : out;
  }
  if (tag.name == "rect") {
    if (!take({"x", "y", "width", "height", "rx", "ry"})) return std::nullopt;
    const double x = at("x"), y = at("y"), w = at("width"), h = at("height");
    // A size of zero is valid and draws nothing, so the empty path is returned instead of an
    // error; parse then drops the shape.
    if (w <= 0 || h <= 0) return out;
    // A missing radius copies the other one, then each is limited to half its side. With width 20,
    // height 10 and rx 8, ry starts as 8 and ends as 5, while rx stays 8.
    double rx = geo.count("rx") ? geo["rx"] : geo.count("ry") ? geo["ry"] : 0;
    double ry = geo.count("ry") ? geo["ry"] : rx;
    rx = std::clamp(rx, 0.0, w / 2);
    ry = std::clamp(ry, 0.0, h / 2);
    if (rx == 0 || ry == 0) {
      moveTo(out, x, y);
      lineTo(out, x + w, y);
      lineTo(out, x + w, y + h);
      lineTo(out, x, y + h);
      out.push_back({Op::close, {}});
      return out;
    }
    // Goes clockwise on screen from the end of the top left corner. With y growing downwards, -π/2
    // is the top of a corner's ellipse, and each line ends where the next arc starts.
    moveTo(out, x + rx, y);
    lineTo(out, x + w - rx, y);
    out.push_back({Op::arc, {x + w - rx, y + ry, rx, ry, 0, -kPi / 2, 0}});
    lineTo(out, x + w, y + h - ry);
    out.push_back({Op::arc, {x + w - rx, y + h - ry, rx, ry, 0, 0, kPi / 2}});
    lineTo(out, x + rx, y + h);
    out.push_back({Op::arc, {x + rx, y + h - ry, rx, ry, 0, kPi / 2, kPi}});
    lineTo(out, x, y + ry);
    out.push_back({Op::arc, {x + rx, y + ry, rx, ry, 0, kPi, 3 * kPi / 2}});
    out.push_back({Op::close, {}});
    return out;
  }
  if (tag.name == "circle") {
    if (!take({"cx", "cy", "r"})) return std::nullopt;
    if (at("r") > 0) ellipsePath(out, at("cx"), at("cy"), at("r"), at("r"));
    return out;
  }
  if (tag.name == "ellipse") {
    if (!take({"cx", "cy", "rx", "ry"})) return std::nullopt;
    if (at("rx") > 0 && at("ry") > 0) ellipsePath(out, at("cx"), at("cy"), at("rx"), at("ry"));
    return out;
  }
  if (tag.name == "line") {
    if (!take({"x1", "y1", "x2", "y2"})) return std::nullopt;
    moveTo(out, at("x1"), at("y1"));
    lineTo(out, at("x2"), at("y2"));
    return out;
  }
  if (tag.name == "polyline" || tag.name == "polygon") {
    if (!geo.empty() || !hasPoints) return std::nullopt;
    size_t i = 0;
    bool first = true;
    while (true) {
      // Missing x ends the list, while a missing y means an odd count of numbers and is an error:
      // "0,0 10,0 10" is refused.
      auto x = number(points, i);
      if (!x) break;
      auto y = number(points, i);
      if (!y) return std::nullopt;
      if (first)
        moveTo(out, *x, *y);
      else
        lineTo(out, *x, *y);
      first = false;
    }
    while (i < points.size() && (isSpace(points[i]) || points[i] == ',')) ++i;
    // Only separators may be left where the reading stopped; otherwise the list held something
    // that is not a number.
    if (i != points.size()) return std::nullopt;
    if (tag.name == "polygon" && !first) out.push_back({Op::close, {}});
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<SimpleSvg> SimpleSvg::parse(std::string_view text) {
  size_t i = 0;
  bool end = false;
  auto root = nextTag(text, i, end);
  if (!root || root->name != "svg" || root->closing) return std::nullopt;
  SimpleSvg svg;
  Shape inherited;
  inherited.fill.none = false;  // black
  std::optional<double> w, h;
  bool viewBox = false;
  Ids gradients;
  for (const auto& [name, value] : root->attrs) {
    if (isStyle(name)) {
      if (!applyStyle(name, value, inherited, gradients)) return std::nullopt;
    } else if (name == "width" || name == "height") {
      auto v = length(value);
      if (!v || *v <= 0) return std::nullopt;
      (name == "width" ? w : h) = v;
    } else if (name == "viewBox") {
      size_t j = 0;
      auto a = number(value, j), b = number(value, j), c = number(value, j), d = number(value, j);
      if (!a || !b || !c || !d || *c <= 0 || *d <= 0 || !onlySpace(value, j)) return std::nullopt;
      svg.vbX_ = *a, svg.vbY_ = *b, svg.vbW_ = *c, svg.vbH_ = *d;
      viewBox = true;
    } else if (name == "xmlns" || name == "version" || name == "id") {
    } else {
      return std::nullopt;
    }
  }
  // Without a viewBox, the width and height also set the coordinate space, so both are required:
  // 24 by 24 acts like "0 0 24 24". With a viewBox, a missing width or height takes its size from
  // there.
  if (!viewBox) {
    if (!w || !h) return std::nullopt;
    svg.vbW_ = *w, svg.vbH_ = *h;
  }
  svg.w_ = w ? *w : svg.vbW_;
  svg.h_ = h ? *h : svg.vbH_;
  // The open elements: the root, groups (with the painting they set), <defs>, a gradient.
  struct Open {
    std::string name;
    Shape style;
  };
  std::vector<Open> open;
  if (!root->selfClosing) open.push_back({"svg", inherited});
  while (!open.empty()) {
    auto tag = nextTag(text, i, end);
    if (!tag) return std::nullopt;
    // A reference into the stack's top entry: it must not be read after a push or a pop, so each
    // branch that changes the stack goes straight on to the next tag.
    const std::string& in = open.back().name;
    if (tag->closing) {
      if (tag->name != in) return std::nullopt;
      open.pop_back();
      continue;
    }
    if (in == "linearGradient") {
      if (tag->name != "stop" || !tag->selfClosing) return std::nullopt;
      Stop stop{0, 0, 0, 0, 1};
      for (const auto& [name, value] : tag->attrs) {
        if (name == "offset") {
          auto v = fraction(value);
          if (!v) return std::nullopt;
          stop.offset = std::clamp(*v, 0.0, 1.0);
        } else if (name == "stop-color") {
          // An empty table is passed, so a stop cannot take its colour from another gradient.
          auto p = paint(value, {});
          if (!p || p->none) return std::nullopt;
          stop.r = p->r, stop.g = p->g, stop.b = p->b;
        } else if (name == "stop-opacity") {
          auto v = fraction(value);
          if (!v) return std::nullopt;
          stop.a = std::clamp(*v, 0.0, 1.0);
        } else {
          return std::nullopt;
        }
      }
      // Offsets never go back.
      if (!svg.gradients_.back().stops.empty())
        stop.offset = std::max(stop.offset, svg.gradients_.back().stops.back().offset);
      // The stop is added to the newest gradient, which is the open one, since gradients cannot
      // nest. With the rule above, an offset of 0.4 after 0.6 is stored as 0.6.
      svg.gradients_.back().stops.push_back(stop);
      continue;
    }
    if (in == "defs") {
      if (tag->name != "linearGradient") return std::nullopt;
      Gradient g;
      std::string id;
      for (const auto& [name, value] : tag->attrs) {
        if (name == "id") {
          id = value;
        } else if (name == "gradientUnits") {
          if (value != "objectBoundingBox") return std::nullopt;
        } else if (name == "x1" || name == "y1" || name == "x2" || name == "y2") {
          auto v = fraction(value);
          if (!v) return std::nullopt;
          (name == "x1" ? g.x1 : name == "y1" ? g.y1 : name == "x2" ? g.x2 : g.y2) = *v;
        } else {
          return std::nullopt;
        }
      }
      if (id.empty() || gradients.count(id)) return std::nullopt;
      // The index is taken just before the push, so it is the position the gradient is about to
      // get. Paints keep this index rather than a pointer, which stays right when the vector grows
      // or the drawing is moved.
      gradients[id] = static_cast<int>(svg.gradients_.size());
      svg.gradients_.push_back(std::move(g));
      if (!tag->selfClosing) open.push_back({"linearGradient", {}});
      continue;
    }
    if (tag->name == "defs") {
      if (!tag->attrs.empty()) return std::nullopt;
      if (!tag->selfClosing) open.push_back({"defs", {}});
      continue;
    }
    // A copy of the parent's painting: what this element sets changes the copy alone, so it
    // reaches its children through the stack but not its siblings.
    Shape style = open.back().style;
    if (tag->name == "g") {
      for (const auto& [name, value] : tag->attrs) {
        if (name == "id") continue;
        if (!isStyle(name) || !applyStyle(name, value, style, gradients)) return std::nullopt;
      }
      if (!tag->selfClosing) open.push_back({"g", style});
      continue;
    }
    if (!tag->selfClosing) return std::nullopt;  // no text, no titles
    auto path = shapePath(*tag, style, gradients);
    if (!path) return std::nullopt;
    style.path = std::move(*path);
    if (!style.path.empty()) svg.shapes_.push_back(std::move(style));
  }
  // The root is closed, so only white space and comments may follow. The returned tag does not
  // matter: finding one leaves `end` false.
  nextTag(text, i, end);
  if (!end) return std::nullopt;
  return svg;
}

// A file that cannot be read and one outside the subset give the same empty result. The buffer can
// be freed after parsing because the drawing keeps no view into it.
std::optional<SimpleSvg> SimpleSvg::load(const std::string& path) {
  gchar* text = nullptr;
  gsize len = 0;
  if (!g_file_get_contents(path.c_str(), &text, &len, nullptr)) return std::nullopt;
  auto svg = parse(std::string_view(text, len));
  g_free(text);
  return svg;
}

// The paint for the path now in `cr` (a gradient spans the path's own box, the stroke left out).
void SimpleSvg::setSource(cairo_t* cr, const Paint& paint, double opacity) const {
  if (paint.gradient < 0) {
    cairo_set_source_rgba(cr, paint.r, paint.g, paint.b, opacity);
    return;
  }
  const Gradient& g = gradients_[paint.gradient];
  double x1, y1, x2, y2;
  // Needs the path still in the context, so the source must be set before the fill or stroke that
  // consumes it.
  cairo_path_extents(cr, &x1, &y1, &x2, &y2);
  cairo_pattern_t* p = cairo_pattern_create_linear(g.x1, g.y1, g.x2, g.y2);
  // The opacity goes into each stop, since a cairo fill has no alpha of its own.
  for (const Stop& s : g.stops) cairo_pattern_add_color_stop_rgba(p, s.offset, s.r, s.g, s.b, s.a * opacity);
  if (x2 > x1 && y2 > y1) {
    cairo_matrix_t m;
    // Gradient coordinates run from 0 to 1 across the box, but cairo wants the map from user space
    // to the pattern, hence the inversion. For a box from (10,20) to (30,60), the point (20,40)
    // lands on (0.5,0.5).
    cairo_matrix_init(&m, x2 - x1, 0, 0, y2 - y1, x1, y1);
    cairo_matrix_invert(&m);
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr, p);
  } else {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);  // a box without area shows no gradient
  }
  // The context holds its own reference once the pattern is its source, so this gives up only the
  // one made here.
  cairo_pattern_destroy(p);
}

void SimpleSvg::render(cairo_t* cr, double x, double y, double w, double h) const {
  if (w <= 0 || h <= 0) return;
  // preserveAspectRatio's default: the viewBox fitted whole, centred.
  const double scale = std::min(w / vbW_, h / vbH_);
  cairo_save(cr);
  // The spare room is split evenly: a 24 by 24 viewBox in a 48 by 96 area gets scale 2 and moves
  // down by (96 - 48) / 2 = 24.
  cairo_translate(cr, x + (w - vbW_ * scale) / 2, y + (h - vbH_ * scale) / 2);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, -vbX_, -vbY_);
  // Drops a path the caller may have left in the context, which would otherwise be painted with
  // the first shape.
  cairo_new_path(cr);
  for (const Shape& s : shapes_) {
    for (const Segment& g : s.path) {
      const double* v = g.v;
      switch (g.op) {
        case Op::move: cairo_move_to(cr, v[0], v[1]); break;
        case Op::line: cairo_line_to(cr, v[0], v[1]); break;
        case Op::curve: cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]); break;
        case Op::close: cairo_close_path(cr); break;
        case Op::arc: {
          // The path is kept in device space, so the ellipse's own frame applies only while adding.
          cairo_save(cr);
          cairo_translate(cr, v[0], v[1]);
          cairo_rotate(cr, v[4]);
          cairo_scale(cr, v[2], v[3]);
          // cairo_arc raises an end angle that lies below the start by full turns, so from 0 to
          // -π/2 it would go three quarters of the way round; the negative form goes straight
          // back.
          if (v[6] >= v[5])
            cairo_arc(cr, 0, 0, 1, v[5], v[6]);
          else
            cairo_arc_negative(cr, 0, 0, 1, v[5], v[6]);
          cairo_restore(cr);
          break;
        }
      }
    }
    if (!s.fill.none) {
      setSource(cr, s.fill, s.fillOpacity);
      cairo_set_fill_rule(cr, s.rule);
      // A stroke still to come needs the outline, both to draw it and to measure a gradient's box,
      // so the fill then keeps the path.
      if (s.stroke.none || s.strokeWidth <= 0)
        cairo_fill(cr);
      else
        cairo_fill_preserve(cr);
    }
    if (!s.stroke.none && s.strokeWidth > 0) {
      setSource(cr, s.stroke, s.strokeOpacity);
      cairo_set_line_width(cr, s.strokeWidth);
      cairo_set_line_cap(cr, s.cap);
      cairo_set_line_join(cr, s.join);
      // SVG's default miter limit; cairo's own is 10 and would let sharp corners reach further
      // out.
      cairo_set_miter_limit(cr, 4);
      cairo_stroke(cr);
    }
    // Needed when a shape had neither fill nor stroke: nothing consumed its path, which would
    // otherwise be painted along with the next shape.
    cairo_new_path(cr);
  }
  cairo_restore(cr);
}

}  // namespace td::ui
