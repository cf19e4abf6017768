/*
 * Draws a square picture with rounded corners, at the left and vertically centred in its space:
 * size 40 in height 60 starts at y = 10.
 */
#include "ui/app_icon.h"

#include "ui/theme.h"

namespace td::ui {

AppIconView::AppIconView(double size, double radius)
    : picture_(AssetPicture::load("assets/icon/tadarima_icon.png")), size_(size), radius_(radius) {
  set_has_window(false);  // only drawn
  set_size_request(static_cast<int>(size), static_cast<int>(size));
}

bool AppIconView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* c = cr->cobj();
  const double x = 0, y = (get_allocated_height() - size_) / 2.0;
  BoxDecoration clip{palette::transparent, palette::transparent, 0, radius_};
  clip.path(c, x, y, size_, size_);
  // Clipping before the branch rounds the mint fallback as well.
  cairo_clip(c);
  if (picture_) {
    picture_.drawFit(c, x, y, size_, size_);
  } else {
    palette::mint.setSource(c);
    cairo_paint(c);
  }
  return true;
}

}  // namespace td::ui
