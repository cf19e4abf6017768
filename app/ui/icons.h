#pragma once
// The application's icons: our own 24 × 24 line drawings in assets/icons/<name>.svg (filled variants
// "<name>-filled"), drawn in any colour: the drawing's shape is kept and its colour replaced.
#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>

#include <string>

#include "ui/theme.h"

namespace td::ui {

struct Icon {
  std::string name;  // "" draws nothing
  bool operator==(const Icon&) const = default;
  Icon filled() const { return Icon{name + "-filled"}; }
};

namespace icons {
inline const Icon chevronRight{"chevron-right"}, chevronLeft{"chevron-left"}, arrowLeft{"arrow-left"},
    arrowRight{"arrow-right"}, close{"close"}, check{"check"}, plus{"plus"}, sparkle{"sparkle"}, globe{"globe"},
    shield{"shield"}, news{"news"}, balance{"balance"}, book{"book-open"}, compass{"compass"}, trophy{"trophy"},
    person{"person"}, people{"people"}, mic{"mic"}, trash{"trash"}, cloudOff{"cloud-off"}, mail{"mail"}, lock{"lock"},
    eye{"eye"}, eyeOff{"eye-off"}, chat{"chat"}, bell{"bell"}, settings{"settings"}, logout{"logout"}, info{"info"},
    star{"star"}, clock{"clock"}, calendar{"calendar"}, download{"download"}, edit{"edit"}, camera{"camera"},
    flame{"flame"}, medal{"medal"}, archive{"archive"}, target{"target"}, phone{"phone"}, search{"search"},
    refresh{"refresh"};
}

// The asset name of an icon: "assets/icons/<name>.svg".
std::string iconAssetName(const Icon& icon);

// Draws `icon` into the square (x, y, size) in `color`; false when its drawing is missing.
bool drawIcon(cairo_t* cr, const Icon& icon, double x, double y, double size, Color color);
// `icon` drawn into a square picture of `size` pixels (for an entry's icons, which take pictures).
Glib::RefPtr<Gdk::Pixbuf> iconPixbuf(const Icon& icon, int size, Color color);

// A fixed-size widget showing one icon.
class IconView : public Gtk::DrawingArea {
public:
  IconView(Icon icon, double size, Color color = palette::ink);
  void set(Icon icon, Color color);
  const Icon& icon() const { return icon_; }
  Color color() const { return color_; }
  double iconSize() const { return size_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  Icon icon_;
  double size_;
  Color color_;
};

}  // namespace td::ui
