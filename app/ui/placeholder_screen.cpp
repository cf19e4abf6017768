/*
 * Stacks a title bar over a centred, width-limited column that repeats the title in large type and
 * then takes a subclass's controls.
 */
#include "ui/placeholder_screen.h"

#include "ui/kit.h"
#include "ui/readable_width.h"
#include "ui/theme.h"
#include "ui/title_bar.h"

namespace td {

PlaceholderScreen::PlaceholderScreen(std::string title, bool pushed)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), title_(std::move(title)) {
  get_style_context()->add_class("td-page");
  // Uses title_, since the parameter has been moved from.
  pack_start(*ui::titleBar(title_, pushed), Gtk::PACK_SHRINK);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  body_->set_halign(Gtk::ALIGN_CENTER);
  body_->set_valign(Gtk::ALIGN_CENTER);
  body_->pack_start(*ui::styledLabel(title_, AppTheme::textTheme().headlineMedium, 0.5), Gtk::PACK_SHRINK);
  pack_start(*ui::readableWidth(body_), Gtk::PACK_EXPAND_WIDGET);
  // Runs before a subclass adds its controls, so those have to be shown separately.
  show_all();
}

}  // namespace td
