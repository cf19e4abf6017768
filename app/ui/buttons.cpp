/*
 * Builds buttons as managed widgets, so the container each one is packed into owns it. Their look
 * comes from a style class, and the labelled builders share one helper and differ only in that
 * class. The icon builders centre the button vertically and tie its accessible name to its
 * tooltip, which callers set after the button is returned.
 */
#include "ui/buttons.h"

#include <gtkmm/box.h>

#include "ui/kit.h"
#include "ui/theme.h"

namespace td::ui {

namespace {
Gtk::Button* themed(const std::string& label, const char* cssClass) {
  auto* b = Gtk::make_managed<Gtk::Button>(label);
  b->get_style_context()->add_class(cssClass);
  // Keeps text such as "A & B" literal instead of parsing it as markup. The cast gives null when
  // the child is not a label, and the step is then skipped.
  if (auto* l = dynamic_cast<Gtk::Label*>(b->get_child())) l->set_use_markup(false);
  return b;
}
}  // namespace

Gtk::Button* filledButton(const std::string& label) { return themed(label, "td-filled"); }
Gtk::Button* outlinedButton(const std::string& label) { return themed(label, "td-outlined"); }
Gtk::Button* textButton(const std::string& label) { return themed(label, "td-text"); }

Gtk::Button* filledIconButton(const Icon& icon, const std::string& text, Gtk::Label** label) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->get_style_context()->add_class("td-filled");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  content->set_halign(Gtk::ALIGN_CENTER);
  content->pack_start(*Gtk::make_managed<IconView>(icon, 18, palette::white), Gtk::PACK_SHRINK);
  auto* l = styledLabel(text, AppTheme::textTheme().labelLarge.withColor(palette::white));
  content->pack_start(*l, Gtk::PACK_SHRINK);
  b->add(*content);
  // The label stays owned by the button, so the caller's pointer is good only while the button
  // lives.
  if (label) *label = l;
  return b;
}

namespace {
// An icon says nothing to a screen reader: the button's tooltip, once set, is its name too.
void nameByTooltip(Gtk::Widget& b) {
  b.property_tooltip_text().signal_changed().connect([&b] {
    AtkObject* a = gtk_widget_get_accessible(b.gobj());
    const char* name = atk_object_get_name(a);
    const Glib::ustring tip = b.get_tooltip_text();
    // A name already there is kept: the first non-empty tooltip fills it, and later tooltips leave
    // it alone.
    if ((!name || !*name) && !tip.empty()) atk_object_set_name(a, tip.c_str());
  });
}
}  // namespace

Gtk::Button* iconButton(Gtk::Widget* content) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->get_style_context()->add_class("td-icon-button");
  // Round: as tall as it is wide in a taller bar (a title over a subtitle), its hover and ring too.
  b->set_valign(Gtk::ALIGN_CENTER);
  b->add(*content);
  nameByTooltip(*b);
  return b;
}

Gtk::Button* iconButton(const Icon& icon, double size, Color color) {
  return iconButton(Gtk::make_managed<IconView>(icon, size, color));
}

Gtk::MenuButton* iconMenuButton(const Icon& icon, double size, Color color) {
  auto* b = Gtk::make_managed<Gtk::MenuButton>();
  b->get_style_context()->add_class("td-icon-button");
  b->set_valign(Gtk::ALIGN_CENTER);
  b->add(*Gtk::make_managed<IconView>(icon, size, color));
  nameByTooltip(*b);
  return b;
}

}  // namespace td::ui
