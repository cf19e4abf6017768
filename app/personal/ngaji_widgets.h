#pragma once
// Small pieces the personal reading screens share: the cycle's bar and the pill chips.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>

#include "ui/icons.h"
#include "ui/kit.h"
#include "ui/theme.h"

namespace td {

// A bar of a 0..1 value with fully rounded ends over the sand track.
class CycleBar : public Gtk::DrawingArea {
public:
  CycleBar(double value, Color color, int height);
  double value() const { return value_; }
  Color color() const { return color_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  double value_;
  Color color_;
};

struct ChipLook {
  Color bg = palette::sand;
  Color fg = palette::muted;
};

// A pill with fully rounded ends: an optional leading icon, the text at label size 12, and an
// optional trailing widget (managed). Drawn only; it takes no presses of its own.
class Chip : public ui::CardBox {
public:
  Chip(const std::string& text, ChipLook look = {}, std::optional<ui::Icon> leading = std::nullopt,
       Gtk::Widget* trailing = nullptr);
  Gtk::Label& label() { return *label_; }

private:
  Gtk::Label* label_ = nullptr;
};

// A chip that is a button (flat, the chip's look painted inside).
// `chip`, when given, gets the chip inside.
Gtk::Button* chipButton(const std::string& text, ChipLook look = {}, std::optional<ui::Icon> leading = std::nullopt,
                        Gtk::Widget* trailing = nullptr, Chip** chip = nullptr);

// Takes every child out of `box` now and frees it on idle, so a handler may rebuild what holds it.
void dropChildrenLater(Gtk::Container& box);

// A label whose text is set in italics (GTK 3 has no CSS for it on a label with attributes).
void setItalic(Gtk::Label& label);

}  // namespace td
