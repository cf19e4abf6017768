/*
 * Makes the small widgets and the loading layout that account pages share. The functions return
 * managed widgets for the caller to place in a container, which then owns them. Text effects are
 * added to a label's existing Pango attributes so that its style is kept.
 */
#include "account/account_widgets.h"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <cmath>

#include "ui/kit.h"
#include "ui/net_image.h"
#include "ui/readable_width.h"

namespace td {

Gtk::Widget* photoAvatar(const std::optional<std::string>& photoUrl, const std::string& name, int size,
                         Color background) {
  if (photoUrl && !photoUrl->empty()) {
    auto* image = Gtk::make_managed<ui::NetImage>(photoUrl, size, size, true, 0,
                                                  [background](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
                                                    // The smaller side sets the radius, so the shape
                                                    // stays a circle in an uneven area: 60 by 40 gives
                                                    // centre (30, 20) and radius 20.
                                                    cr->arc(w / 2.0, h / 2.0, std::min(w, h) / 2.0, 0, 2 * M_PI);
                                                    background.setSource(cr->cobj());
                                                    cr->fill();
                                                  });
    // Only drawn: inside a button a window of its own would take the button's presses.
    gtk_widget_set_has_window(GTK_WIDGET(image->gobj()), FALSE);
    return image;
  }
  return Gtk::make_managed<ui::TdInitialAvatar>(name, size, background);
}

// Tells the two results of photoAvatar() apart by their class; a null pointer gives false.
bool showsPhoto(Gtk::Widget* w) { return dynamic_cast<ui::NetImage*>(w) != nullptr; }

namespace {
// Adds one attribute over the whole text to the label's own.
void addAttribute(Gtk::Label& label, PangoAttribute* attribute) {
  // The list still belongs to the label, so it is copied before the change. The insert takes over
  // `attribute`, and the label takes its own reference to the new list, which is why only the
  // local reference is released. A new Pango attribute covers the whole text by default.
  PangoAttrList* shown = gtk_label_get_attributes(label.gobj());
  PangoAttrList* attrs = shown ? pango_attr_list_copy(shown) : pango_attr_list_new();
  pango_attr_list_insert(attrs, attribute);
  gtk_label_set_attributes(label.gobj(), attrs);
  pango_attr_list_unref(attrs);
}
}  // namespace

Gtk::Label* italicLabel(const std::string& text, const TextStyle& style, float xalign) {
  auto* label = ui::styledLabel(text, style, xalign);
  addAttribute(*label, pango_attr_style_new(PANGO_STYLE_ITALIC));
  label->set_line_wrap(true);
  // xalign places the text block as a whole; wrapped lines need the justification to be centred
  // among themselves. The exact comparison works because 0.5 has an exact float value.
  if (xalign == 0.5f) label->set_justify(Gtk::JUSTIFY_CENTER);
  return label;
}

Gtk::Button* underlinedLink(const std::string& text) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("td-text");
  auto* label = ui::styledLabel(text, AppTheme::textTheme().bodySmall.withColor(palette::faint), 0.5);
  addAttribute(*label, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  button->add(*label);
  button->set_halign(Gtk::ALIGN_CENTER);
  return button;
}

// The child names are what callers later pass to set_visible_child(), so they must stay in step
// with the pages. The returned pointers are owned by the stack.
LoadingViews addLoadingViews(Gtk::Stack& views, int columnTop) {
  auto* spinner = ui::centredSpinner();
  views.add(*spinner, "loading");
  LoadingViews out;
  out.error = ui::styledLabel("", AppTheme::textTheme().bodyMedium, 0.5);
  out.error->set_justify(Gtk::JUSTIFY_CENTER);
  out.error->set_line_wrap(true);
  out.error->set_margin_start(24);
  out.error->set_margin_end(24);
  views.add(*out.error, "error");
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No horizontal scrolling, so the column has to fit the width, and only its height can exceed
  // the view.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  out.column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  out.column->set_margin_start(20);
  out.column->set_margin_end(20);
  out.column->set_margin_top(columnTop);
  out.column->set_margin_bottom(32);
  scroll->add(*ui::readableWidth(out.column));
  views.add(*scroll, "content");
  views.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  views.show_all();
  // Must follow show_all(), because a Gtk::Stack does not switch to a child that is not visible.
  views.set_visible_child("loading");
  return out;
}

}  // namespace td
