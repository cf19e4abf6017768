#include "personal/ngaji_widgets.h"

#include <gtkmm/cssprovider.h>

#include <algorithm>

#include "core/scheduler.h"

namespace td {

CycleBar::CycleBar(double value, Color color, int height) : value_(std::clamp(value, 0.0, 1.0)), color_(color) {
  set_has_window(false);  // only drawn, inside cards that take the presses
  set_size_request(-1, height);
}

bool CycleBar::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  const double w = get_allocated_width(), h = get_allocated_height();
  BoxDecoration track{palette::sand, palette::transparent, 0, h / 2};
  track.paint(cr, 0, 0, w, h);
  if (value_ > 0) {
    BoxDecoration fill{color_, palette::transparent, 0, h / 2};
    fill.paint(cr, 0, 0, std::max(h, w * value_), h);
  }
  return true;
}

Chip::Chip(const std::string& text, ChipLook look, std::optional<ui::Icon> leading, Gtk::Widget* trailing)
    : ui::CardBox(BoxDecoration{look.bg, palette::transparent, 0, 999}, Gtk::ORIENTATION_HORIZONTAL) {
  set_spacing(4);
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_START);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  inner->set_margin_start(12);
  inner->set_margin_end(trailing ? 6 : 12);
  inner->set_margin_top(6);
  inner->set_margin_bottom(6);
  if (leading) {
    auto* icon = Gtk::make_managed<ui::IconView>(*leading, 14, look.fg);
    icon->set_valign(Gtk::ALIGN_CENTER);
    inner->pack_start(*icon, Gtk::PACK_SHRINK);
  }
  label_ = ui::styledLabel(text, AppTheme::textTheme().labelMedium.withSize(12).withWeight(600).withColor(look.fg));
  label_->set_valign(Gtk::ALIGN_CENTER);
  inner->pack_start(*label_, Gtk::PACK_SHRINK);
  if (trailing) {
    trailing->set_valign(Gtk::ALIGN_CENTER);
    inner->pack_start(*trailing, Gtk::PACK_SHRINK);
  }
  pack_start(*inner, Gtk::PACK_SHRINK);
}

Gtk::Button* chipButton(const std::string& text, ChipLook look, std::optional<ui::Icon> leading, Gtk::Widget* trailing,
                        Chip** chip) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_relief(Gtk::RELIEF_NONE);
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "button { padding: 0; border: none; min-height: 0; min-width: 0; border-radius: 999px;"
      " background-image: none; background-color: transparent; box-shadow: none; }"
      " button:hover { background-color: rgba(28,43,36,0.06); }");
  b->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  b->set_valign(Gtk::ALIGN_CENTER);
  b->set_halign(Gtk::ALIGN_START);
  auto* inner = Gtk::make_managed<Chip>(text, look, std::move(leading), trailing);
  b->add(*inner);
  if (chip) *chip = inner;
  return b;
}

void dropChildrenLater(Gtk::Container& box) {
  for (auto* child : box.get_children()) {
    GtkWidget* raw = child->gobj();
    g_object_ref(raw);
    box.remove(*child);
    postIdle([raw] {
      gtk_widget_destroy(raw);
      g_object_unref(raw);
    });
  }
}

void setItalic(Gtk::Label& label) {
  PangoAttrList* attrs = gtk_label_get_attributes(label.gobj());
  PangoAttrList* list = attrs ? pango_attr_list_copy(attrs) : pango_attr_list_new();
  pango_attr_list_insert(list, pango_attr_style_new(PANGO_STYLE_ITALIC));
  gtk_label_set_attributes(label.gobj(), list);
  pango_attr_list_unref(list);
}

}  // namespace td
