/*
 * Draws the share card on screen and offers the same painting to the capture. CardPreview attaches
 * a callback to the key, so a capture paints afresh from composed_() on its own context, while
 * on_draw shows the bitmap in cache_, repainted after invalidate() or a change of pixel size.
 * scale() and cardRect() place both the shadow and the bitmap. BackgroundTile keeps no bitmap and
 * paints its square on each draw.
 */
#include "share/card_preview.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/alpha_blur.h"
#include "ui/icons.h"

namespace td {

namespace {

void roundedPath(cairo_t* cr, double x, double y, double w, double h, double r) {
  constexpr double pi = std::numbers::pi;
  // Keeps opposite corners from overlapping: a 10 × 40 box asked for radius 14 gets 5.
  r = std::max(0.0, std::min({r, w / 2, h / 2}));
  // Without a new sub-path, cairo would join an earlier current point to the first arc with a
  // line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
  cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

}  // namespace

// ---- Preview ----

CardPreview::CardPreview(CardKey& key, std::function<ComposedCard()> composed)
    : key_(&key), composed_(std::move(composed)) {
  set_has_window(false);  // only drawn
  set_size_request(150, 267);
  set_hexpand(true);
  set_vexpand(true);
  key_->attach([this](cairo_t* cr) { paintComposedCard(cr, composed_()); });
}

CardPreview::~CardPreview() {
  detachKey();
  if (cache_) cairo_surface_destroy(cache_);
}

// Clearing key_ makes a second call harmless: when the key's owner has called this first, the
// destructor no longer touches a key that may be gone.
void CardPreview::detachKey() {
  if (key_) key_->detach();
  key_ = nullptr;
}

void CardPreview::invalidate() {
  if (cache_) cairo_surface_destroy(cache_);
  cache_ = nullptr;
  queue_draw();
}

namespace {
// Room around the card for its shadow (blurred about 30 px, 8 px down), which GTK would cut square
// at the preview's edge.
constexpr int kRoomSide = 24, kRoomTop = 20, kRoomBottom = 40;
}  // namespace

// The tighter side decides. At 150 × 267 the room left is 102 × 207, so a 360 × 640 box gets
// min(0.283, 0.323) = 0.283. The floor of 1 keeps the scale positive in a tiny allocation.
double CardPreview::scale() const {
  const double w = std::max(1, get_allocated_width() - 2 * kRoomSide);
  const double h = std::max(1, get_allocated_height() - kRoomTop - kRoomBottom);
  return std::min(w / ShareCard::kWidth, h / ShareCard::kHeight);
}

CardRect CardPreview::cardRect() const {
  const double s = scale();
  const double w = ShareCard::kWidth * s, h = ShareCard::kHeight * s;
  const double freeH = get_allocated_height() - kRoomTop - kRoomBottom;
  // Only the position is rounded, so that the bitmap starts on a whole unit; the size stays exact
  // to keep the proportions.
  return {std::round((get_allocated_width() - w) / 2), std::round(kRoomTop + (freeH - h) / 2), w, h};
}

bool CardPreview::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  const CardRect r = cardRect();
  const double s = scale();
  // The shadow and the rounding lie outside the boundary: the capture is the full rectangle.
  paintShadow(cr, r.x, r.y + 8, r.width, r.height, blurSigmaOf(24), Color{0x33000000}, [&](cairo_t* mc) {
    roundedPath(mc, r.x, r.y + 8, r.width, r.height, kRadius);
    cairo_fill(mc);
  });
  const int factor = std::max(1, get_scale_factor());
  const int pw = std::max(1, int(std::ceil(r.width * factor))), ph = std::max(1, int(std::ceil(r.height * factor)));
  // Only the pixel size is compared here, so a change of the card's content shows up only through
  // invalidate().
  if (!cache_ || cacheW_ != pw || cacheH_ != ph) {
    if (cache_) cairo_surface_destroy(cache_);
    cache_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cacheW_ = pw;
    cacheH_ = ph;
    cairo_t* c = cairo_create(cache_);
    cairo_scale(c, s * factor, s * factor);
    paintComposedCard(c, composed_());
    cairo_destroy(c);
  }
  cairo_save(cr);
  roundedPath(cr, r.x, r.y, r.width, r.height, kRadius);
  cairo_clip(cr);
  cairo_translate(cr, r.x, r.y);
  // The bitmap is in device pixels but cr is in widget units: at factor 2 a card 102 wide is
  // cached 204 wide and halved here, which keeps it sharp.
  cairo_scale(cr, 1.0 / factor, 1.0 / factor);
  cairo_set_source_surface(cr, cache_, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return true;
}

// ---- Tiles ----

BackgroundTile::BackgroundTile(int bgIndex, std::function<std::shared_ptr<const CardPhoto>()> photo)
    : bgIndex_(bgIndex), photo_(std::move(photo)) {
  set_has_window(false);  // drawn inside its button
  set_size_request(int(kSize), int(kSize));
}

void BackgroundTile::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  queue_draw();
}

bool BackgroundTile::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  const double w = get_allocated_width(), h = get_allocated_height();
  const double side = std::min(w, h), x = (w - side) / 2, y = (h - side) / 2;
  constexpr double radius = 14;
  cairo_save(cr);
  roundedPath(cr, x, y, side, side, radius);
  cairo_clip(cr);
  if (bgIndex_ < 0) {
    if (auto photo = photo_ ? photo_() : nullptr) {
      photo->paintCover(cr, x, y, side, side);
    } else {
      palette::sand.setSource(cr);
      cairo_paint(cr);
      const double icon = side * 0.42;
      ui::drawIcon(cr, ui::Icon{"image"}, x + (side - icon) / 2, y + (side - icon) / 2, icon, palette::muted);
    }
  } else {
    const auto& all = shareBackgrounds();
    // An index past the end paints no background; the tile then shows just its border.
    if (std::size_t(bgIndex_) < all.size()) paintPreparedBackground(cr, all[std::size_t(bgIndex_)], x, y, side, side);
  }
  cairo_restore(cr);
  const double bw = selected_ ? 2.4 : 1;
  (selected_ ? palette::green : palette::line).setSource(cr);
  cairo_set_line_width(cr, bw);
  // Inset by half the line width so the stroke stays inside the square: at 2.4 the path moves in
  // by 1.2 and its radius drops from 14 to 12.8.
  roundedPath(cr, x + bw / 2, y + bw / 2, side - bw, side - bw, radius - bw / 2);
  cairo_stroke(cr);
  return true;
}

}  // namespace td
