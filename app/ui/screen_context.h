#pragma once
// What a function started by a screen needs of it: whether the screen is still in the widget tree,
// and the navigator that holds it (where the function's dialogs and pages go).
#include <gtkmm/widget.h>

#include "core/liveness.h"
#include "ui/navigator.h"

namespace td {

struct ScreenContext {
  Gtk::Widget* widget = nullptr;  // valid only while `alive`
  LiveToken::Weak alive;

  // Still there and still under a navigator.
  bool shown() const { return alive && widget && ui::Navigator::of(*widget) != nullptr; }
  ui::Navigator* navigator() const { return alive && widget ? ui::Navigator::of(*widget) : nullptr; }
};

}  // namespace td
