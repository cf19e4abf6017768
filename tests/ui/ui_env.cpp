/*
 * Sets up GTK, the app fonts and the theme once before the first test, through a global gtest
 * environment registered while the program's statics are initialised, and turns widgets into
 * pixels that tests can compare. A surface painted by renderWidget is read with pixelAt, and
 * colorDistance judges the result.
 */
#include "ui_env.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "support/loop.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace td::test {

namespace {
class GtkEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    Gtk::Main::init_gtkmm_internals();
    ui::registerAppFonts(std::string(TD_TEST_BIN_DIR) + "/fonts");
    AppTheme::install();
  }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new GtkEnvironment);
}  // namespace

cairo_surface_t* renderWidget(Gtk::Widget& w, int width, int height) {
  Gtk::OffscreenWindow win;
  win.set_default_size(width, height);
  win.add(w);
  win.show_all();
  win.resize(width, height);
  w.set_size_request(width, height);
  runFor(std::chrono::milliseconds(60));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(GTK_WIDGET(win.gobj()), cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  // Gives the widget back before the offscreen window is destroyed; it belongs to the caller.
  win.remove();
  return s;
}

unsigned pixelAt(cairo_surface_t* s, int x, int y) {
  auto* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  unsigned p = *reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4);
  unsigned a = p >> 24;
  if (a == 0) return 0;
  // Divides the alpha out of a stored channel, rounding to nearest: 64 at alpha 128 gives (64 *
  // 255 + 64) / 128 = 128. Alpha 0 has returned already, as it can't divide.
  auto un = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
  return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

int colorDistance(unsigned a, unsigned b) {
  int d = 0;
  for (int shift = 0; shift < 32; shift += 8)
    d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return d;
}

}  // namespace td::test
