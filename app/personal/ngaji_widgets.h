#pragma once
// Small pieces the personal reading screens share: the cycle's bar and the pill chips.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>
#include <vector>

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

// A row of chips that wraps: each child at its natural width, `spacing` apart, lines `runSpacing`
// apart. GTK 3's FlowBox spreads spare width between its children, so chips did not stand 8 apart.
class WrapRow : public Gtk::Container {
public:
  WrapRow(int spacing, int runSpacing);
  ~WrapRow() override;

protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  GType child_type_vfunc() const override;

private:
  struct Placed {
    Gtk::Widget* child;
    int x, y, width, height;
  };
  // Where each shown child goes in `width`; the total height through `height`.
  std::vector<Placed> layout(int width, int* height) const;

  int spacing_, runSpacing_;
  std::vector<Gtk::Widget*> children_;
};

// A label whose text is set in italics (GTK 3 has no CSS for it on a label with attributes).
void setItalic(Gtk::Label& label);

}  // namespace td
