/*
 * Draws soft shadows by filling an A8 mask with a shape, blurring it in place and painting a
 * colour through it. Both paint functions work in device pixels: they measure the context's scale,
 * multiply sigma by it and place the mask under an identity matrix. paintShadow makes a new mask
 * for each call, cut down to what the clip can show, while paintBoxShadow keeps its blurred masks
 * in a per-thread map. The colour comes last, so a kept mask serves any colour.
 */
#include "ui/alpha_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "ui/box_blur.h"

namespace td {

namespace {

// One box pass of radius r over `lines` runs of `length` samples; zero beyond both ends.
void boxPass(const std::uint8_t* src, std::uint8_t* dst, int length, int lines, std::ptrdiff_t step,
             std::ptrdiff_t lineStep, int r) {
  const std::uint32_t window = static_cast<std::uint32_t>(2 * r + 1);
  for (int l = 0; l < lines; ++l) {
    const std::uint8_t* s = src + l * lineStep;
    std::uint8_t* d = dst + l * lineStep;
    std::uint32_t sum = 0;
    // Starts with the half of the first window that lies inside the run. The divisor stays the
    // full window even there, which is what makes the missing samples count as zero.
    for (int i = 0; i <= r && i < length; ++i) sum += s[i * step];
    for (int i = 0; i < length; ++i) {
      // Adding half the window rounds to nearest: with r = 1, a sum of 254 gives (254 + 1) / 3 =
      // 85, not 84.
      d[i * step] = static_cast<std::uint8_t>((sum + window / 2) / window);
      // Slides the window to i + 1: one sample enters, one leaves. The leaving sample is read
      // after its place in dst was written, so src and dst must be different buffers.
      if (i + r + 1 < length) sum += s[(i + r + 1) * step];
      if (i - r >= 0) sum -= s[(i - r) * step];
    }
  }
}

}  // namespace

// Radius 0 gives 0 and not 0.5, so blurAlphaMask returns at once; radius 10 gives about 6.27.
double blurSigmaOf(double radius) { return radius > 0 ? radius * 0.57735 + 0.5 : 0; }

void blurAlphaMask(cairo_surface_t* mask, double sigma) {
  if (!mask || sigma <= 0 || cairo_image_surface_get_format(mask) != CAIRO_FORMAT_A8) return;
  // Cairo must finish pending drawing before the pixels are touched directly, and be told of the
  // change afterwards.
  cairo_surface_flush(mask);
  const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  if (w == 0 || h == 0) return;
  std::uint8_t* data = cairo_image_surface_get_data(mask);
  // Same stride as the mask, so the same steps address both buffers.
  std::vector<std::uint8_t> tmp(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h));
  for (int box : ui::gaussianBoxWidths(sigma)) {
    const int r = (box - 1) / 2;
    // A box of width 1 changes nothing. Skipping both passes together leaves the current result in
    // data.
    if (r <= 0) continue;
    boxPass(data, tmp.data(), w, h, 1, stride, r);  // rows
    boxPass(tmp.data(), data, h, w, stride, 1, r);  // columns
  }
  cairo_surface_mark_dirty(mask);
}

double deviceScaleOf(cairo_t* cr) {
  // The length of a transformed unit vector along x, so a rotation does not alter the scale.
  double dx = 1, dy = 0;
  cairo_user_to_device_distance(cr, &dx, &dy);
  const double s = std::hypot(dx, dy);
  return s > 0 ? s : 1;
}

void paintShadow(cairo_t* cr, double x, double y, double w, double h, double sigma, Color color,
                 const std::function<void(cairo_t*)>& cast) {
  if (w <= 0 || h <= 0) return;
  const double scale = deviceScaleOf(cr);
  // A Gaussian has almost faded out at three sigma: sigma 2 at scale 3 gives 18 + 2 = 20 pixels.
  const double margin = std::ceil(3 * sigma * scale) + 2;
  // The box in device pixels, grown by the blur's reach.
  double x0 = x, y0 = y, x1 = x + w, y1 = y + h;
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  const double left = std::floor(std::min(x0, x1) - margin), top = std::floor(std::min(y0, y1) - margin);
  const double right = std::ceil(std::max(x0, x1) + margin), bottom = std::ceil(std::max(y0, y1) + margin);
  // Only the part that can reach the target is worth blurring.
  double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  cairo_user_to_device(cr, &cx0, &cy0);
  cairo_user_to_device(cr, &cx1, &cy1);
  // The clip is widened by the margin too, because a shape just outside it still blurs into view.
  const double l = std::max(left, std::floor(std::min(cx0, cx1) - margin));
  const double t = std::max(top, std::floor(std::min(cy0, cy1) - margin));
  const double r = std::min(right, std::ceil(std::max(cx0, cx1) + margin));
  const double b = std::min(bottom, std::ceil(std::max(cy0, cy1) + margin));
  const int mw = static_cast<int>(r - l), mh = static_cast<int>(b - t);
  if (mw <= 0 || mh <= 0) return;

  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return;
  }
  cairo_t* mc = cairo_create(mask);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Moves device pixel (l, t) to the mask's origin, so cast can draw in the same user coordinates
  // as on cr.
  m.x0 -= l;
  m.y0 -= t;
  cairo_set_matrix(mc, &m);
  cairo_set_source_rgba(mc, 0, 0, 0, 1);
  cast(mc);
  cairo_destroy(mc);
  blurAlphaMask(mask, sigma * scale);

  cairo_save(cr);
  // l and t are already device pixels, so the caller's transformation must not apply again.
  cairo_identity_matrix(cr);
  color.setSource(cr);
  cairo_mask_surface(cr, mask, l, t);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}

void paintBoxShadow(cairo_t* cr, double x, double y, double w, double h, double radius, double sigma, Color color) {
  if (w <= 0 || h <= 0) return;
  const double scale = deviceScaleOf(cr);
  const int dw = static_cast<int>(std::lround(w * scale)), dh = static_cast<int>(std::lround(h * scale));
  if (dw <= 0 || dh <= 0) return;
  const int dr = static_cast<int>(std::lround(radius * scale));
  // Whole numbers make a stable map key: 1.3 pixels becomes 21, blurred as 21 / 16 = 1.3125.
  const int ds = static_cast<int>(std::lround(sigma * scale * 16));  // sixteenths of a pixel
  const int margin = static_cast<int>(std::ceil(3 * sigma * scale)) + 2;
  using Key = std::tuple<int, int, int, int>;
  thread_local std::map<Key, std::shared_ptr<cairo_surface_t>> masks;
  const Key key{dw, dh, dr, ds};
  auto it = masks.find(key);
  if (it == masks.end()) {
    // A few sizes are in use at a time (a switch's segment, a card): more means sizes that changed.
    if (masks.size() >= 32) masks.clear();
    std::shared_ptr<cairo_surface_t> mask(cairo_image_surface_create(CAIRO_FORMAT_A8, dw + 2 * margin, dh + 2 * margin),
                                          cairo_surface_destroy);
    if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) return;
    cairo_t* mc = cairo_create(mask.get());
    cairo_set_source_rgba(mc, 0, 0, 0, 1);
    // Corners are held to half the shorter side: a 40 × 20 box asked for 15 gets 10.
    roundedRectPath(mc, margin, margin, dw, dh, std::min(dr, std::min(dw, dh) / 2));
    cairo_fill(mc);
    cairo_destroy(mc);
    blurAlphaMask(mask.get(), ds / 16.0);
    it = masks.emplace(key, std::move(mask)).first;
  }
  double ox = x, oy = y;
  cairo_user_to_device(cr, &ox, &oy);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  color.setSource(cr);
  // The mask begins one margin before the box. A whole-pixel origin keeps it from being resampled.
  cairo_mask_surface(cr, it->second.get(), std::round(ox) - margin, std::round(oy) - margin);
  cairo_restore(cr);
}

}  // namespace td
