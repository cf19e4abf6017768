/*
 * Draws the application icon and makes the title bars and buttons that screens put together. The
 * widgets come from make_managed, so the container they are packed into owns them, and a caller
 * must pack what it gets. The three text buttons go through one helper and differ by CSS class;
 * the icon button builds its own content box.
 */
#include "screens/screen_parts.h"

#include "ui/kit.h"
#include "ui/navigator.h"

namespace td::screens {

AppIconView::AppIconView(double size, double radius)
    : picture_(ui::AssetPicture::load("assets/icon/tadarima_icon.png")), size_(size), radius_(radius) {
  // Size requests are whole pixels, so 40.5 asks for 40, while drawing still uses the full size_.
  set_size_request(static_cast<int>(size), static_cast<int>(size));
}

bool AppIconView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* c = cr->cobj();
  // Centred in height but kept at the left edge: a size of 40 in an allocation 100 high gives y =
  // 30.
  const double x = 0, y = (get_allocated_height() - size_) / 2.0;
  BoxDecoration clip{palette::transparent, palette::transparent, 0, radius_};
  clip.path(c, x, y, size_, size_);
  // Clips whatever follows, so the picture and the mint fill used in its absence get the same
  // rounded corners.
  cairo_clip(c);
  if (picture_) {
    picture_.drawFit(c, x, y, size_, size_);
  } else {
    palette::mint.setSource(c);
    cairo_paint(c);
  }
  return true;
}

Gtk::Box* titleBar(const std::string& title, bool back) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  bar->get_style_context()->add_class("td-appbar");
  if (back) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->get_style_context()->add_class("td-icon-button");
    button->add(*Gtk::make_managed<ui::IconView>(ui::icons::arrowLeft, 24, palette::ink));
    button->signal_clicked().connect([button] {
      // Looked up at the click, because the button is not yet inside any navigator while the bar
      // is being built.
      if (auto* nav = ui::Navigator::of(*button)) nav->pop();
    });
    bar->pack_start(*button, Gtk::PACK_SHRINK);
  }
  auto* label = ui::styledLabel(title, AppTheme::textTheme().titleLarge);
  label->get_style_context()->add_class("td-appbar-title");
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  bar->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  return bar;
}

namespace {
Gtk::Button* themed(const std::string& label, const char* cssClass) {
  auto* b = Gtk::make_managed<Gtk::Button>(label);
  b->get_style_context()->add_class(cssClass);
  // Keeps characters such as & and < in a label as plain text.
  if (auto* l = dynamic_cast<Gtk::Label*>(b->get_child())) l->set_use_markup(false);
  return b;
}
}  // namespace

Gtk::Button* filledButton(const std::string& label) { return themed(label, "td-filled"); }
Gtk::Button* outlinedButton(const std::string& label) { return themed(label, "td-outlined"); }
Gtk::Button* textButton(const std::string& label) { return themed(label, "td-text"); }

Gtk::Button* filledIconButton(const ui::Icon& icon, const std::string& text, Gtk::Label** label) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->get_style_context()->add_class("td-filled");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  content->set_halign(Gtk::ALIGN_CENTER);
  content->pack_start(*Gtk::make_managed<ui::IconView>(icon, 18, palette::white), Gtk::PACK_SHRINK);
  auto* l = ui::styledLabel(text, AppTheme::textTheme().labelLarge.withColor(palette::white));
  content->pack_start(*l, Gtk::PACK_SHRINK);
  b->add(*content);
  // The button's child is a box, so a caller that will change the text later needs this pointer to
  // the label.
  if (label) *label = l;
  return b;
}

}  // namespace td::screens
