// Renders one of our SVG drawings into PNG rasters, one per scale of its own size:
//
//   td_rasterize <drawing.svg> <out-prefix> <scale>...   writes <out-prefix>@<scale>x.png
//
// Run by the build, so that the program draws our drawings without loading librsvg. Each file is
// written under a temporary name first.
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fail(const char* what, const char* path) {
  fprintf(stderr, "td_rasterize: %s: %s\n", what, path);
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: td_rasterize <drawing.svg> <out-prefix> <scale>...\n");
    return 2;
  }
  GError* err = NULL;
  RsvgHandle* svg = rsvg_handle_new_from_file(argv[1], &err);
  if (!svg) return fail(err ? err->message : "unreadable", argv[1]);
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(svg, &w, &h) || w <= 0 || h <= 0)
    return fail("the drawing has no size in pixels (width and height)", argv[1]);
  int status = 0;
  for (int i = 3; i < argc && status == 0; ++i) {
    char* end = NULL;
    const double scale = strtod(argv[i], &end);
    // The program looks for the powers of two from 1/16 to 8, named as %g writes them.
    int exponent = 0;
    char name[32];
    snprintf(name, sizeof name, "%g", scale);
    if (end == argv[i] || *end || frexp(scale, &exponent) != 0.5 || exponent < -3 || exponent > 4 ||
        strcmp(name, argv[i]) != 0)
      return fail("a scale is a power of two from 1/16 to 8, written as 0.0625 ... 8", argv[i]);
    const int pw = (int)fmax(1, lround(w * scale)), ph = (int)fmax(1, lround(h * scale));
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(image);
    RsvgRectangle viewport = {0, 0, pw, ph};
    if (!rsvg_handle_render_document(svg, cr, &viewport, &err))
      status = fail(err ? err->message : "cannot render", argv[1]);
    cairo_destroy(cr);
    char* out = g_strdup_printf("%s@%sx.png", argv[2], argv[i]);
    char* part = g_strconcat(out, ".part", NULL);
    if (status == 0 && (cairo_surface_write_to_png(image, part) != CAIRO_STATUS_SUCCESS || rename(part, out) != 0))
      status = fail("cannot write", out);
    g_free(part);
    g_free(out);
    cairo_surface_destroy(image);
  }
  g_object_unref(svg);
  return status;
}
