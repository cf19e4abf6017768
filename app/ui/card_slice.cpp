#include "ui/card_slice.h"

namespace td::ui {

CardSlice::CardSlice(bool first, bool last, int dividerIndent)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), first_(first), last_(last), indent_(dividerIndent) {
  set_app_paintable(true);
}

void CardSlice::cardPath(cairo_t* cr, double w, double h) const {
  // The card goes on past the row's edges where other rows continue it, so only the first and the
  // last row show corners.
  const double over = decoration_.radius + decoration_.borderWidth;
  const double top = first_ ? 0 : -over;
  const double bottom = last_ ? h : h + over;
  decoration_.path(cr, 0, top, w, bottom - top);
}

bool CardSlice::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  const double w = get_allocated_width(), h = get_allocated_height();
  const double over = decoration_.radius + decoration_.borderWidth;
  const double top = first_ ? 0 : -over;
  const double bottom = last_ ? h : h + over;
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  BoxDecoration fill = decoration_;
  fill.borderColor = palette::transparent;
  fill.paint(cr, 0, top, w, bottom - top);
  cairo_save(cr);
  cardPath(cr, w, h);
  cairo_clip(cr);
  Gtk::Box::on_draw(context);
  cairo_restore(cr);
  if (!first_) {
    palette::line.setSource(cr);
    cairo_rectangle(cr, indent_, 0, w - indent_ - decoration_.borderWidth, 1);
    cairo_fill(cr);
  }
  // The border over whatever the row painted at the edge.
  BoxDecoration border = decoration_;
  border.color = palette::transparent;
  border.paint(cr, 0, top, w, bottom - top);
  cairo_restore(cr);
  return false;
}

}  // namespace td::ui
