/*
 * Draws a pill-shaped track and, over it, a fill whose width follows the fraction.
 */
#include "ui/thin_bar.h"

#include <algorithm>

namespace td::ui {

ThinBar::ThinBar(double fraction, Color color, int height) : fraction_(fraction), color_(color) {
  set_size_request(-1, height);
  set_valign(Gtk::ALIGN_CENTER);
}

bool ThinBar::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  const double w = get_allocated_width(), h = get_allocated_height();
  BoxDecoration{palette::sand, palette::transparent, 0, h / 2}.paint(cr, 0, 0, w, h);
  const double f = std::clamp(fraction_, 0.0, 1.0);
  // The fill is at least as wide as it is high, keeping its ends round: at 100 by 6, 0.02 gives 6,
  // not 2.
  if (f > 0) BoxDecoration{color_, palette::transparent, 0, h / 2}.paint(cr, 0, 0, std::max(h, w * f), h);
  return true;
}

}  // namespace td::ui
