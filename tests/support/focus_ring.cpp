#include "support/focus_ring.h"

#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>

#include "support/gtk_events.h"
#include "support/loop.h"
#include "support/widget_fixture.h"

namespace td::test {

namespace {

double linear(unsigned channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(unsigned rgb) {
  return 0.2126 * linear(rgb >> 16 & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) + 0.0722 * linear(rgb & 0xFF);
}

int distance(unsigned a, unsigned b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8)
    d = std::max(d, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
  return d;
}

// Changes smaller than this are the focus's faint shades (a hover's, an edge's), not its ring.
constexpr int kChanged = 40;

}  // namespace

double contrastRatio(unsigned rgb1, unsigned rgb2) {
  const double a = luminance(rgb1), b = luminance(rgb2);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

Drawn drawnAround(Gtk::Widget& widget, int margin, std::optional<Gdk::Rectangle> around) {
  Gtk::Widget* top = widget.get_toplevel();
  waitOneFrame(GTK_WIDGET(widget.gobj()));
  settle();
  const Gdk::Rectangle box = around.value_or(
      Gdk::Rectangle(0, 0, widget.get_allocated_width(), widget.get_allocated_height()));
  int x = 0, y = 0;
  widget.translate_coordinates(*top, box.get_x(), box.get_y(), x, y);
  const int x0 = std::max(0, x - margin), y0 = std::max(0, y - margin);
  const int x1 = std::min(top->get_allocated_width(), x + box.get_width() + margin);
  const int y1 = std::min(top->get_allocated_height(), y + box.get_height() + margin);
  Drawn d{Gdk::Rectangle(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)), {}};
  if (d.area.get_width() == 0 || d.area.get_height() == 0) return d;
  cairo_surface_t* s = drawnWindow(*top, d.area);
  const unsigned char* data = cairo_image_surface_get_data(s);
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
  cairo_surface_set_device_scale(s, scale, scale);
  cairo_t* cr = cairo_create(s);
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

FocusRing ringBetween(const Drawn& before, const Drawn& after) {
  FocusRing ring;
  const int w = after.area.get_width(), h = after.area.get_height();
  if (before.rgb.size() != after.rgb.size() || after.rgb.size() != static_cast<std::size_t>(w * h)) return ring;
  std::vector<bool> changed(after.rgb.size());
  std::map<unsigned, int> colours;
  for (std::size_t i = 0; i < after.rgb.size(); ++i)
    if (distance(before.rgb[i], after.rgb[i]) > kChanged) {
      changed[i] = true;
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
      if (changed[i]) continue;
      const bool touches = (x > 0 && changed[i - 1]) || (x + 1 < w && changed[i + 1]) ||
                           (y > 0 && changed[i - static_cast<std::size_t>(w)]) ||
                           (y + 1 < h && changed[i + static_cast<std::size_t>(w)]);
      if (touches) beside.push_back(contrastRatio(ring.colour, after.rgb[i]));
    }
  if (beside.empty()) return ring;
  std::sort(beside.begin(), beside.end());
  ring.contrast = beside[beside.size() / 20];
  return ring;
}

FocusRing focusRingOf(Gtk::Widget& control, int margin, std::optional<Gdk::Rectangle> around) {
  auto* window = dynamic_cast<Gtk::Window*>(control.get_toplevel());
  if (!window) return {};
  window->unset_focus();
  const Drawn before = drawnAround(control, margin, around);
  gtk_window_set_focus_visible(window->gobj(), TRUE);
  control.grab_focus();
  return ringBetween(before, drawnAround(control, margin, around));
}

}  // namespace td::test
