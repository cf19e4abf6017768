/*
 * Builds a managed row of an optional back arrow and an ellipsized title, which the caller places
 * in a container.
 */
#include "ui/title_bar.h"

#include <gtkmm/button.h>

#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/theme.h"

namespace td::ui {

Gtk::Box* titleBar(const std::string& title, bool back) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  bar->get_style_context()->add_class("td-appbar");
  if (back) {
    auto* button = backArrow();
    // Not stretched to the bar's height, so its focus ring stays round.
    button->set_valign(Gtk::ALIGN_CENTER);
    // The navigator is looked up at click time, since the bar has no parent yet while it is being
    // built; if none is found, the click does nothing.
    button->signal_clicked().connect([button] {
      if (auto* nav = Navigator::of(*button)) nav->pop();
    });
    bar->pack_start(*button, Gtk::PACK_SHRINK);
  }
  auto* label = styledLabel(title, AppTheme::textTheme().titleLarge);
  label->get_style_context()->add_class("td-appbar-title");
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  bar->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  return bar;
}

}  // namespace td::ui
