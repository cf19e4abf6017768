#pragma once
// One row's share of a card of rows (AppTheme::cardDecoration, dividers between the rows), for lists
// that build their rows one by one (ui::LazyList): the first row draws the card's top with its
// rounded corners, the last its bottom, every row but the first a divider above it, indented.
#include <gtkmm/box.h>

#include "ui/theme.h"

namespace td::ui {

class CardSlice : public Gtk::Box {
public:
  CardSlice(bool first, bool last, int dividerIndent);
  bool first() const { return first_; }
  bool last() const { return last_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  // The whole card's outline as far as this row shows it.
  void cardPath(cairo_t* cr, double w, double h) const;

  bool first_, last_;
  int indent_;
  BoxDecoration decoration_ = AppTheme::cardDecoration();
};

}  // namespace td::ui
