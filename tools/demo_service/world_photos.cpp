/*
 * Draws small square pictures with cairo and returns them as PNG bytes held in a string. Both
 * picture functions hand their drawing steps to one helper, which owns the surface and the
 * context, and both begin by painting a gradient chosen by the seed. The seed is the one input, so
 * equal seeds give equal drawings. The encoder is also public, for code that prepares a surface of
 * its own. The photo path function draws nothing and only builds a relative address for certain
 * user ids.
 */
#include "world_photos.h"

#include <cairo.h>

#include <array>
#include <cmath>
#include <stdexcept>

namespace demo {

namespace {

constexpr int kSide = 256;

struct Rgb {
  double r, g, b;
};

constexpr std::array<std::array<Rgb, 2>, 6> kPalettes = {{
    {{{0.12, 0.42, 0.29}, {0.05, 0.24, 0.16}}},  // green
    {{{0.71, 0.51, 0.04}, {0.45, 0.30, 0.02}}},  // gold
    {{{0.17, 0.43, 0.56}, {0.07, 0.22, 0.33}}},  // blue
    {{{0.43, 0.16, 0.27}, {0.25, 0.08, 0.15}}},  // plum
    {{{0.64, 0.23, 0.16}, {0.38, 0.11, 0.07}}},  // brick
    {{{0.36, 0.26, 0.00}, {0.20, 0.14, 0.00}}},  // bronze
}};

template <typename Draw>
std::string drawPng(Draw draw) {
  // The surface and context belong to this helper, so a draw callback must not destroy the context
  // it gets. The context is released before encoding, when drawing is over.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_destroy(cr);
  std::string png = pngBytes(surface);
  cairo_surface_destroy(surface);
  return png;
}

// The seed's gradient as the source.
void sky(cairo_t* cr, int seed) {
  // The cast to an unsigned type keeps the index inside the table for a negative seed too. Seed 8
  // gives 8 % 6 = 2, the blue pair.
  const auto& p = kPalettes[static_cast<std::size_t>(seed) % kPalettes.size()];
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, kSide * 0.4, kSide);
  cairo_pattern_add_color_stop_rgb(g, 0, p[0].r, p[0].g, p[0].b);
  cairo_pattern_add_color_stop_rgb(g, 1, p[1].r, p[1].g, p[1].b);
  cairo_set_source(cr, g);
  // The context holds its own reference to the pattern, so dropping ours here leaves the source
  // usable.
  cairo_pattern_destroy(g);
}

void background(cairo_t* cr, int seed) {
  sky(cr, seed);
  cairo_paint(cr);
}

}  // namespace

std::string pngBytes(cairo_surface_t* surface) {
  std::string png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      surface,
      +[](void* out, const unsigned char* data, unsigned int length) {
        // Cairo delivers the PNG in several chunks, so each one is appended to the string passed
        // as the closure.
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("demo picture: PNG not written");
  return png;
}

std::string groupPicture(int seed) {
  return drawPng([seed](cairo_t* cr) {
    background(cr, seed);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
    // The prayer hall and its dome.
    cairo_rectangle(cr, 64, 150, 128, 62);
    cairo_fill(cr);
    // Cairo's y axis points down, so the arc from pi to 2 pi is the upper half: the dome rises
    // from y 150 to 102.
    cairo_arc(cr, 128, 150, 48, M_PI, 2 * M_PI);
    cairo_fill(cr);
    // One minaret, on the side the seed picks.
    const double x = seed % 2 ? 40 : 200;
    cairo_rectangle(cr, x, 96, 16, 116);
    cairo_fill(cr);
    cairo_move_to(cr, x - 2, 96);
    cairo_line_to(cr, x + 8, 76);
    cairo_line_to(cr, x + 18, 96);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The crescent over the dome: a gold disc with a disc of the sky drawn over it.
    cairo_set_source_rgb(cr, 0.96, 0.80, 0.35);
    cairo_arc(cr, 128, 70, 20, 0, 2 * M_PI);
    cairo_fill(cr);
    // The gradient is fixed to picture coordinates, not to the shape, so the covering disc matches
    // the background exactly and disappears into it.
    sky(cr, seed);
    cairo_arc(cr, 137, 64, 17, 0, 2 * M_PI);
    cairo_fill(cr);
    // A door.
    const auto& p = kPalettes[static_cast<std::size_t>(seed) % kPalettes.size()];
    cairo_set_source_rgb(cr, p[1].r, p[1].g, p[1].b);
    cairo_rectangle(cr, 116, 180, 24, 32);
    cairo_fill(cr);
    cairo_arc(cr, 128, 180, 12, M_PI, 2 * M_PI);
    cairo_fill(cr);
  });
}

std::string personPicture(int seed) {
  return drawPng([seed](cairo_t* cr) {
    background(cr, seed);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_arc(cr, 128, 100, 46, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, 128, 256);
    cairo_scale(cr, 92, 88);
    cairo_arc(cr, 0, 0, 1, M_PI, 2 * M_PI);
    // The path keeps its scaled shape after the restore, giving shoulders 184 wide and 88 high.
    cairo_restore(cr);
    cairo_fill(cr);
  });
}

std::optional<std::string> readerPhotoPath(std::int64_t userId) {
  // Ustadz Hamid, Siti Aminah and Yusuf Maulana have a photo; the others show their initial.
  if (userId == 13 || userId == 11 || userId == 17) return "/demo/photos/reader-" + std::to_string(userId) + ".png";
  return std::nullopt;
}

}  // namespace demo
