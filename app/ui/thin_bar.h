#pragma once
// A thin progress bar.
#include <gtkmm/drawingarea.h>

#include "ui/theme.h"

namespace td::ui {

// A thin rounded bar filled to `fraction` (0..1) on the sand track.
class ThinBar : public Gtk::DrawingArea {
public:
  ThinBar(double fraction, Color color, int height = 6);
  double fraction() const { return fraction_; }
  Color color() const { return color_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  double fraction_;
  Color color_;
};

}  // namespace td::ui
