#pragma once
// The one place of the kit that clamps a screen's content to a readable width: its child gets the
// whole height and at most `maxWidth` of the width (never less than the child asks for), centred.
// Screens are drawn for a phone-sized column; on a wide window the column stays that wide instead
// of stretching its buttons and cards across the window.
#include <gtkmm/bin.h>

namespace td::ui {

class ReadableWidth : public Gtk::Bin {
public:
  explicit ReadableWidth(int maxWidth = 680);
  int maxWidth() const { return maxWidth_; }

protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

private:
  // The child's width inside `width`.
  int childWidth(int width) const;
  int maxWidth_;
};

// A managed ReadableWidth holding `content` (managed), for a screen's column.
Gtk::Widget* readableWidth(Gtk::Widget* content, int maxWidth = 680);

}  // namespace td::ui
