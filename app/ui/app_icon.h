#pragma once
// The application icon ("assets/icon/tadarima_icon.png"), size × size with rounded corners.
#include <gtkmm/drawingarea.h>

#include "ui/assets.h"

namespace td::ui {

class AppIconView : public Gtk::DrawingArea {
public:
  AppIconView(double size, double radius);

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  AssetPicture picture_;
  double size_, radius_;
};

}  // namespace td::ui
