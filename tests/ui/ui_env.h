#pragma once
// Shared helpers of the UI tests: GTK is initialised once with the theme and app fonts installed.
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/widget.h>

#include <cairo.h>

#include <string>

namespace td::test {

// Lays `w` out at (width × height) in an offscreen window and paints it into an ARGB32 surface.
// The caller destroys the surface.
cairo_surface_t* renderWidget(Gtk::Widget& w, int width, int height);

// The colour at (x, y) of an ARGB32 surface as 0xAARRGGBB (un-premultiplied).
unsigned pixelAt(cairo_surface_t* s, int x, int y);

// Distance between two colours' channels (max of |Δ| over A, R, G, B).
int colorDistance(unsigned a, unsigned b);

}  // namespace td::test
