// What the floating bar's backdrop costs per frame: the area behind a 1280-wide window's bar (with
// the blur margin) painted at quarter resolution, then blurred with sigma 20 (5 at that scale).
#include <benchmark/benchmark.h>

#include <cairo.h>

#include "ui/nav_bar.h"

namespace {

using td::ui::GlassNavGeometry;
using td::ui::Rect;

// A stand-in for the tab under the bar: stripes of text-like bars on the page colour.
void paintContent(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0xF7 / 255.0, 0xF3 / 255.0, 0xEA / 255.0);
  cairo_paint(cr);
  for (int y = 0; y < 720; y += 24) {
    cairo_set_source_rgb(cr, 0.11, 0.17, 0.14);
    cairo_rectangle(cr, 20, y, 600 + (y % 5) * 80, 12);
    cairo_fill(cr);
  }
}

Rect behindBar(double width) {
  GlassNavGeometry g(width);
  const double margin = 2 * td::ui::GlassNav::kSigma;
  const double top = 720 - GlassNavGeometry::kHeight;
  return Rect{g.bar.x - margin, top + g.bar.y - margin, g.bar.w + 2 * margin, g.bar.h + 2 * margin};
}

// Paint, blur and composite: the whole backdrop of one frame.
void BM_BarBackdropPerFrame(benchmark::State& state) {
  const double width = static_cast<double>(state.range(0));
  const Rect area = behindBar(width);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), 96);
  for (auto _ : state) {
    cairo_surface_t* blurred = td::ui::blurredBackdrop(paintContent, area, td::ui::GlassNav::kSigma);
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, 4, 4);
    cairo_set_source_surface(cr, blurred, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(blurred);
  }
  cairo_surface_destroy(target);
}
BENCHMARK(BM_BarBackdropPerFrame)->Arg(1280)->Arg(1920)->Unit(benchmark::kMicrosecond);

// The blur alone, at quarter and (for comparison) at full resolution.
void BM_BlurOnly(benchmark::State& state) {
  const bool quarter = state.range(0) == 1;
  const Rect area = behindBar(1280);
  const int w = static_cast<int>(quarter ? area.w / 4 : area.w), h = static_cast<int>(quarter ? area.h / 4 : area.h);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  paintContent(cr);
  cairo_destroy(cr);
  for (auto _ : state) td::ui::blurImageSurface(s, quarter ? 5 : 20);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_BlurOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
