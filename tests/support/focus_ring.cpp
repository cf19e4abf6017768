/*
 * Measures a focus ring by drawing a control's window twice, without and with the focus, and
 * comparing the pixels. drawnAcrossFocus produces the two drawings, changedPixels marks what
 * differs, and ringOf takes the colour and contrast from the marks. fitRing goes further and
 * measures how the marks lie along an expected outline. Both drawings must cover the same area,
 * since pixels are paired by index. The assertions at the end turn these measurements into pass or
 * fail with a description.
 */
#include "support/focus_ring.h"

#include <gtkmm/window.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <utility>

#include "support/gtk_events.h"
#include "support/loop.h"
#include "support/widget_fixture.h"

namespace td::test {

namespace {

// Undoes the sRGB encoding of one channel, giving 0 to 1. Dark values use the straight part of the
// curve: 10 becomes 0.039, then about 0.003.
double linear(unsigned channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(unsigned rgb) {
  return 0.2126 * linear(rgb >> 16 & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) + 0.0722 * linear(rgb & 0xFF);
}

// The largest difference in a single channel, not a sum: 0x102030 and 0x105030 are 48 apart, which
// is over kChanged.
int distance(unsigned a, unsigned b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8)
    d = std::max(d, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
  return d;
}

// Changes smaller than this are the focus's faint shades (a hover's, an edge's), not its ring.
constexpr int kChanged = 40;

}  // namespace

// The order of the colours does not matter. The 0.05 keeps the divisor above zero: white on black
// gives 1.05 / 0.05 = 21.
double contrastRatio(unsigned rgb1, unsigned rgb2) {
  const double a = luminance(rgb1), b = luminance(rgb2);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

Drawn drawnAround(Gtk::Widget& widget, int margin, std::optional<Gdk::Rectangle> around) {
  Gtk::Widget* top = widget.get_toplevel();
  // Queued layout and drawing must finish first, since the sizes and positions below are read from
  // the result.
  waitOneFrame(GTK_WIDGET(widget.gobj()));
  settle();
  const Gdk::Rectangle box = around.value_or(
      Gdk::Rectangle(0, 0, widget.get_allocated_width(), widget.get_allocated_height()));
  int x = 0, y = 0;
  widget.translate_coordinates(*top, box.get_x(), box.get_y(), x, y);
  const int x0 = std::max(0, x - margin), y0 = std::max(0, y - margin);
  const int x1 = std::min(top->get_allocated_width(), x + box.get_width() + margin);
  const int y1 = std::min(top->get_allocated_height(), y + box.get_height() + margin);
  // A box wholly outside the window makes the far edge smaller than the near one; the clamp turns
  // that into an empty area, which returns without pixels.
  Drawn d{Gdk::Rectangle(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)), {}};
  if (d.area.get_width() == 0 || d.area.get_height() == 0) return d;
  cairo_surface_t* s = drawnWindow(*top, d.area);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // Rows are stepped by the stride in bytes, as cairo may pad them. The mask below drops the top
  // byte, which RGB24 leaves unused.
  const int stride = cairo_image_surface_get_stride(s);
  for (int j = 0; j < d.area.get_height(); ++j)
    for (int i = 0; i < d.area.get_width(); ++i)
      d.rgb.push_back(reinterpret_cast<const std::uint32_t*>(data + j * stride)[i] & 0xFFFFFF);
  cairo_surface_destroy(s);
  return d;
}

cairo_surface_t* drawnWindow(Gtk::Widget& toplevel, const Gdk::Rectangle& area, int scale) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, area.get_width() * scale,
                                                  area.get_height() * scale);
  // Drawing stays in window coordinates while the image holds `scale` times as many pixels each
  // way.
  cairo_surface_set_device_scale(s, scale, scale);
  cairo_t* cr = cairo_create(s);
  // Moves the area's top left corner to the image's origin, so that only this part of the window
  // lands in it.
  cairo_translate(cr, -area.get_x(), -area.get_y());
  gtk_widget_draw(GTK_WIDGET(toplevel.gobj()), cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

std::string FocusRing::describe() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%d pixels of #%06x, contrast %.2f:1", pixels, colour, contrast);
  return buf;
}

namespace {

// What changed from `before` to `after`, pixel by pixel; empty unless both hold the whole area.
std::vector<bool> changedPixels(const Drawn& before, const Drawn& after) {
  const auto size = static_cast<std::size_t>(after.area.get_width() * after.area.get_height());
  // An empty result means the drawings cannot be compared; ringOf and fitRing both take it as no
  // ring.
  if (before.rgb.size() != after.rgb.size() || after.rgb.size() != size) return {};
  std::vector<bool> changed(size);
  for (std::size_t i = 0; i < size; ++i) changed[i] = distance(before.rgb[i], after.rgb[i]) > kChanged;
  return changed;
}

// The ring that `changed` marks in `after`.
FocusRing ringOf(const Drawn& after, const std::vector<bool>& changed) {
  FocusRing ring;
  if (changed.empty()) return ring;
  const int w = after.area.get_width(), h = after.area.get_height();
  std::map<unsigned, int> colours;
  for (std::size_t i = 0; i < changed.size(); ++i)
    if (changed[i]) {
      ++ring.pixels;
      ++colours[after.rgb[i]];
    }
  if (ring.pixels == 0) return ring;
  ring.colour = std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) {
                  return a.second < b.second;
                })->first;
  std::vector<double> beside;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * w + x);
      // Only unchanged pixels with a changed one directly left, right, above or below count as
      // neighbours, so the ring is not compared with itself.
      if (changed[i]) continue;
      const bool touches = (x > 0 && changed[i - 1]) || (x + 1 < w && changed[i + 1]) ||
                           (y > 0 && changed[i - static_cast<std::size_t>(w)]) ||
                           (y + 1 < h && changed[i + static_cast<std::size_t>(w)]);
      if (touches) beside.push_back(contrastRatio(ring.colour, after.rgb[i]));
    }
  if (beside.empty()) return ring;
  std::sort(beside.begin(), beside.end());
  // Drops the lowest twentieth: of 100 ratios the first five are skipped and index 5 is taken.
  // With fewer than 20 the index is 0, the plain minimum.
  ring.contrast = beside[beside.size() / 20];
  return ring;
}

// `control` drawn with the focus nowhere in its window, then focused with the focus shown, as
// after a key: the two drawings. Nothing when it is in no window.
std::optional<std::pair<Drawn, Drawn>> drawnAcrossFocus(Gtk::Widget& control, int margin,
                                                        std::optional<Gdk::Rectangle> around) {
  auto* window = dynamic_cast<Gtk::Window*>(control.get_toplevel());
  if (!window) return std::nullopt;
  // The order matters: the focus has to be gone before the first drawing, or the ring would be in
  // both and nothing would differ.
  window->unset_focus();
  Drawn before = drawnAround(control, margin, around);
  // GTK draws the focus state only while the window shows focus, which a grab from code does not
  // by itself ensure.
  gtk_window_set_focus_visible(window->gobj(), TRUE);
  control.grab_focus();
  Drawn after = drawnAround(control, margin, around);
  return std::pair{std::move(before), std::move(after)};
}

}  // namespace

FocusRing ringBetween(const Drawn& before, const Drawn& after) { return ringOf(after, changedPixels(before, after)); }

namespace {

struct Box {
  double x, y, w, h;
};

// Signed distance from (x, y) to the edge of a rounded rectangle: negative inside.
double distanceToEdge(double x, double y, const Box& b, const std::array<double, 4>& radii) {
  const double hx = b.w / 2, hy = b.h / 2, dx = x - (b.x + hx), dy = y - (b.y + hy);
  // Picks the radius by the quadrant of the point, numbered clockwise from the top left, as the
  // radii are.
  const int corner = dy < 0 ? (dx < 0 ? 0 : 1) : (dx < 0 ? 3 : 2);
  // A radius cannot exceed half the shorter side, so an oversized one gives a pill shape.
  const double r = std::clamp(radii[static_cast<std::size_t>(corner)], 0.0, std::min(hx, hy));
  const double qx = std::abs(dx) - (hx - r), qy = std::abs(dy) - (hy - r);
  // The first term measures outside the corner's centre, the second inside. For the centre of a 20
  // by 10 box with radius 2, qx is -8 and qy is -3, giving 0 - 3 - 2 = -5, the distance to the top
  // edge.
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

}  // namespace

Gdk::Rectangle windowArea(Gtk::Widget& widget) {
  int x = 0, y = 0;
  widget.translate_coordinates(*widget.get_toplevel(), 0, 0, x, y);
  return Gdk::Rectangle(x, y, widget.get_allocated_width(), widget.get_allocated_height());
}

Outline outlineOf(Gtk::Widget& widget, std::array<double, 4> radii) { return {windowArea(widget), radii}; }

Outline outlineOf(Gtk::Widget& widget, double radius) { return outlineOf(widget, {radius, radius, radius, radius}); }

std::string RingFit::describe() const {
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "%s; %d px wide, %d px in; %.0f %% on the band, %.0f %% of it covered; %d px over the content",
                ring.describe().c_str(), width, inset, 100 * onBand, 100 * covered, onContent);
  return buf;
}

RingFit fitRing(const Drawn& before, const Drawn& after, const Outline& outline) {
  RingFit fit;
  const auto changed = changedPixels(before, after);
  fit.ring = ringOf(after, changed);
  if (changed.empty()) return fit;
  const int w = after.area.get_width(), h = after.area.get_height();
  auto at = [&](int x, int y) { return changed[static_cast<std::size_t>(y * w + x)]; };
  if (const auto& c = outline.content) {
    const Box content{double(c->get_x() - after.area.get_x()), double(c->get_y() - after.area.get_y()),
                      double(c->get_width()), double(c->get_height())};
    const double r = outline.contentRadius;
    // Pixels are tested at their centres, hence the halves added to both coordinates.
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px)
        if (at(px, py) && distanceToEdge(px + 0.5, py + 0.5, content, {r, r, r, r}) < 0) ++fit.onContent;
  }
  // Outline in the drawn area's pixels.
  const Box shape{double(outline.shape.get_x() - after.area.get_x()),
                  double(outline.shape.get_y() - after.area.get_y()), double(outline.shape.get_width()),
                  double(outline.shape.get_height())};
  // Across the middle of the top side, from above the outline down to its middle.
  const int cx = static_cast<int>(shape.x + shape.w / 2);
  if (cx < 0 || cx >= w) return fit;
  int y = 0;
  const int middle = std::min(h, static_cast<int>(shape.y + shape.h / 2));
  while (y < middle && !at(cx, y)) ++y;
  // Nothing changed between the top and the middle, so the width stays 0 and no band can be laid
  // out.
  if (y >= middle) return fit;
  // Negative for a ring outside: with the shape starting at row 8 and the first changed pixel in
  // row 6, the inset is -2.
  fit.inset = y - static_cast<int>(shape.y);
  while (y < middle && at(cx, y)) ++y, ++fit.width;
  // The band the ring should fill: the outline moved in by the inset, its corners concentric.
  const double in = fit.inset, bandWidth = fit.width;
  // An inset of -2 grows the outline by 2 on each side, and a corner radius of 10 becomes 12
  // below, which keeps the curves concentric.
  const Box edge{shape.x + in, shape.y + in, shape.w - 2 * in, shape.h - 2 * in};
  std::array<double, 4> radii{};
  for (std::size_t i = 0; i < 4; ++i) radii[i] = std::max(0.0, outline.radii[i] - in);
  // Starts at the best value so that the minimum over the corners leaves the worst one.
  fit.onBand = fit.covered = 1;
  for (std::size_t corner = 0; corner < 4; ++corner) {
    // A square over the corner's curve and the ring's width, reaching a little outside the band.
    const double side = radii[corner] + bandWidth + 3;
    const bool right = corner == 1 || corner == 2, bottom = corner >= 2;
    // With the 3 added in the loops, each square reaches 3 pixels outside the edge and `side`
    // pixels inside it, whichever corner it is on.
    const double x0 = right ? edge.x + edge.w - side : edge.x - 3, y0 = bottom ? edge.y + edge.h - side : edge.y - 3;
    int ringPixels = 0, ringOnBand = 0, middlePixels = 0, middleCovered = 0;
    for (int py = std::max(0, int(std::floor(y0))); py < std::min(h, int(std::ceil(y0 + side + 3))); ++py)
      for (int px = std::max(0, int(std::floor(x0))); px < std::min(w, int(std::ceil(x0 + side + 3))); ++px) {
        const double d = distanceToEdge(px + 0.5, py + 0.5, edge, radii);
        const bool ring = at(px, py);
        if (ring) {
          ++ringPixels;
          if (d >= -bandWidth - 1 && d <= 1) ++ringOnBand;
        }
        // The quarter pixel left off at each side skips centres on the band's borders. For a width
        // of 2, the straight rows at -0.5 and -1.5 both count.
        if (d >= -bandWidth + 0.25 && d <= -0.25) {
          ++middlePixels;
          if (ring) ++middleCovered;
        }
      }
    // A corner without ring pixels counts as fully on the band; its absence shows in the covered
    // share, which drops to 0.
    fit.onBandAt[corner] = ringPixels > 0 ? double(ringOnBand) / ringPixels : 1;
    fit.coveredAt[corner] = middlePixels > 0 ? double(middleCovered) / middlePixels : 1;
    fit.onBand = std::min(fit.onBand, fit.onBandAt[corner]);
    fit.covered = std::min(fit.covered, fit.coveredAt[corner]);
  }
  return fit;
}

RingFit focusRingAlong(Gtk::Widget& control, const Outline& outline) {
  int x = 0, y = 0;
  control.translate_coordinates(*control.get_toplevel(), 0, 0, x, y);
  // The outline is in window coordinates, but drawnAround expects the control's own, so the
  // control's position is taken off.
  const Gdk::Rectangle around(outline.shape.get_x() - x, outline.shape.get_y() - y, outline.shape.get_width(),
                              outline.shape.get_height());
  const auto drawn = drawnAcrossFocus(control, 8, around);
  // A control in no window yields a default fit, whose zero width and contrast fail ringFollows.
  if (!drawn) return {};
  return fitRing(drawn->first, drawn->second, outline);
}

FocusRing focusRingOf(Gtk::Widget& control, int margin, std::optional<Gdk::Rectangle> around) {
  const auto drawn = drawnAcrossFocus(control, margin, around);
  if (!drawn) return {};
  return ringBetween(drawn->first, drawn->second);
}

::testing::AssertionResult ringFollows(const RingFit& fit) {
  // Gathers every broken condition, so that one failure message names them all.
  std::string wrong;
  const auto check = [&](bool holds, const char* what) {
    if (!holds) wrong += (wrong.empty() ? "" : ", ") + std::string(what);
  };
  check(fit.ring.contrast >= 3.0, "contrast under 3:1");
  check(fit.width == 2, "not 2 px wide");
  check(fit.onBand >= 0.9, "off its band");
  check(fit.covered >= 0.9, "its band not covered");
  check(fit.onContent == 0, "over its content");
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "ring " << wrong << ": " << fit.describe();
}

::testing::AssertionResult focusRingHolds(Gtk::Widget& control, std::optional<std::array<double, 4>> radii) {
  // This outline has no content set, so the check for pixels over the content cannot fail here.
  if (radii) return ringFollows(focusRingAlong(control, outlineOf(control, *radii)));
  const FocusRing ring = focusRingOf(control);
  if (ring.pixels == 0) return ::testing::AssertionFailure() << "no ring: " << ring.describe();
  // The contrast stays 0 when no unchanged pixel touches the ring, so that case fails here too.
  if (!(ring.contrast >= 3.0)) return ::testing::AssertionFailure() << "ring contrast under 3:1: " << ring.describe();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult focusRingHolds(Gtk::Widget& control, std::optional<double> radius) {
  // The optional's type is spelled out to select the overload for four radii; a bare nullopt would
  // fit both.
  if (!radius) return focusRingHolds(control, std::optional<std::array<double, 4>>());
  return focusRingHolds(control, std::array<double, 4>{*radius, *radius, *radius, *radius});
}

}  // namespace td::test
