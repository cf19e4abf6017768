#pragma once
// Small pieces the frame's screens share: the application icon, a title bar, themed buttons.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>

#include "theme.h"
#include "ui/assets.h"
#include "ui/icons.h"

namespace td::screens {

// The application icon ("assets/icon/tadarima_icon.png"), size × size with rounded corners.
class AppIconView : public Gtk::DrawingArea {
public:
  AppIconView(double size, double radius);

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  ui::AssetPicture picture_;
  double size_, radius_;
};

// A title bar: with `back`, an arrow that pops the navigator holding it; the title in the app bar style.
Gtk::Box* titleBar(const std::string& title, bool back = true);

// Managed themed buttons. A button made with a label keeps it as its only child (set_label works).
Gtk::Button* filledButton(const std::string& label);
Gtk::Button* outlinedButton(const std::string& label);
Gtk::Button* textButton(const std::string& label);
// A filled button with an icon before its label; `label` (when given) gets the label widget.
Gtk::Button* filledIconButton(const ui::Icon& icon, const std::string& text, Gtk::Label** label = nullptr);

}  // namespace td::screens
