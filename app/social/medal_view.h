#pragma once
// A medal of places 1 to 10 as a widget, size × size (the own card, the group ranking).
#include <gtkmm/drawingarea.h>

#include "ui/assets.h"

namespace td {

class MedalView : public Gtk::DrawingArea {
public:
  MedalView(int medal, double size);
  int medal() const { return medal_; }
  double size() const { return size_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  int medal_;
  double size_;
  ui::AssetPicture picture_;
};

}  // namespace td
