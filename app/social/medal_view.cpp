/*
 * Draws a medal's picture, loaded once in the constructor, fitted to a square of the given size
 * and centred in the space the widget is allocated.
 */
#include "social/medal_view.h"

#include <cmath>

#include "social/ranking_rows.h"

namespace td {

MedalView::MedalView(int medal, double size)
    : medal_(medal), size_(size), picture_(ui::AssetPicture::load(medalPath(medal))) {
  const int px = static_cast<int>(std::ceil(size));
  set_size_request(px, px);
}

bool MedalView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  picture_.drawFit(cr->cobj(), (get_allocated_width() - size_) / 2, (get_allocated_height() - size_) / 2, size_, size_);
  return true;
}

}  // namespace td
