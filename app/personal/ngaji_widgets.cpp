/*
 * Draws the progress bar and pill chips of the personal reading pages and lays chips out in
 * wrapping lines. WrapRow keeps its own child list and does its measuring and placing through one
 * layout() pass, so the height it asks for matches the lines it later fills. A chip button is a
 * flat button stripped by its own style sheet, with a Chip inside that paints the look. All of it
 * is built on GTK's size negotiation, where height follows width.
 */
#include "personal/ngaji_widgets.h"

#include <gtkmm/cssprovider.h>

#include <algorithm>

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
  // Zero needs its own test, because the least width below would otherwise paint a dot for no
  // progress.
  if (value_ > 0) {
    BoxDecoration fill{color_, palette::transparent, 0, h / 2};
    // Never narrower than it is high, so the round ends keep their shape: at 200 by 8, a value of
    // 0.01 would be 2 wide and is drawn 8 wide.
    fill.paint(cr, 0, 0, std::max(h, w * value_), h);
  }
  return true;
}

WrapRow::WrapRow(int spacing, int runSpacing) : spacing_(spacing), runSpacing_(runSpacing) {
  set_has_window(false);
  set_redraw_on_allocate(false);
}

WrapRow::~WrapRow() {
  // Lets go of the children still held, so none keeps a parent that no longer exists.
  for (Gtk::Widget* child : std::vector<Gtk::Widget*>(children_)) child->unparent();
}

Gtk::SizeRequestMode WrapRow::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

// The minimum is the widest child's minimum, one child per line; the natural width is everything
// on one line. Naturals of 60, 80 and 50 with spacing 8 give 60 + 88 + 58 = 206. Hidden children
// take neither width nor spacing.
void WrapRow::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  int shown = 0;
  for (Gtk::Widget* child : children_) {
    if (!child->get_visible()) continue;
    int min = 0, nat = 0;
    child->get_preferred_width(min, nat);
    minimum = std::max(minimum, min);
    natural += nat + (shown++ > 0 ? spacing_ : 0);
  }
}

void WrapRow::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void WrapRow::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  int height = 0;
  layout(width, &height);
  minimum = natural = height;
}

// Without a given width, the height is that of the row at its natural width.
void WrapRow::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int min = 0, nat = 0;
  get_preferred_width_vfunc(min, nat);
  get_preferred_height_for_width_vfunc(nat, minimum, natural);
}

std::vector<WrapRow::Placed> WrapRow::layout(int width, int* height) const {
  std::vector<Placed> out;
  int x = 0, y = 0, line = 0;
  std::size_t lineStart = 0;
  // Runs once a line is complete, as only then is its tallest child known; until then its children
  // carry y = 0. A child 20 high in a line of 28 moves down by 4.
  auto endLine = [&] {
    // Children shorter than their line stand in its middle.
    for (std::size_t i = lineStart; i < out.size(); ++i) out[i].y = y + (line - out[i].height) / 2;
    y += line;
  };
  for (Gtk::Widget* child : children_) {
    if (!child->get_visible()) continue;
    int minW = 0, natW = 0;
    child->get_preferred_width(minW, natW);
    // A child wider than the row is cut to the row's width, but never below its own minimum.
    const int w = std::max(minW, std::min(natW, width));
    int minH = 0, natH = 0;
    child->get_preferred_height_for_width(w, minH, natH);
    // In a width of 200 with spacing 8, children of 90, 90 and 60 break before the third: 188 + 8
    // + 60 is 256. The x > 0 test keeps an oversized first child from opening an empty line above
    // itself.
    if (x > 0 && x + spacing_ + w > width) {
      endLine();
      y += runSpacing_;
      x = 0;
      line = 0;
      lineStart = out.size();
    }
    if (x > 0) x += spacing_;
    out.push_back({child, x, 0, w, natH});
    x += w;
    line = std::max(line, natH);
  }
  // The last line has no following child to close it.
  if (!out.empty()) endLine();
  if (height) *height = y;
  return out;
}

void WrapRow::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  for (const Placed& p : layout(allocation.get_width(), nullptr)) {
    Gtk::Allocation a(allocation.get_x() + p.x, allocation.get_y() + p.y, p.width, p.height);
    p.child->size_allocate(a);
  }
}

void WrapRow::on_add(Gtk::Widget* child) {
  children_.push_back(child);
  child->set_parent(*this);
  if (get_visible()) queue_resize();
}

void WrapRow::on_remove(Gtk::Widget* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  // Read first, since unparent() may drop the last reference to the child.
  const bool wasVisible = child->get_visible();
  children_.erase(it);
  child->unparent();
  if (wasVisible && get_visible()) queue_resize();
}

void WrapRow::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // The callback may remove the child (destruction): walk a copy.
  for (Gtk::Widget* child : std::vector<Gtk::Widget*>(children_)) callback(child->gobj(), data);
}

GType WrapRow::child_type_vfunc() const { return Gtk::Widget::get_type(); }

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
  // Clears the theme's padding, border and minimum size, so the button is as large as the pill in
  // it. The priority one above application level lets these rules win over the application's own
  // sheet.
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

void setItalic(Gtk::Label& label) {
  PangoAttrList* attrs = gtk_label_get_attributes(label.gobj());
  // Setting attributes replaces the whole list, so the present ones are copied and the font and
  // colour they hold survive. The label keeps its own reference to the new list, hence the unref
  // of ours; the inserted attribute belongs to the list.
  PangoAttrList* list = attrs ? pango_attr_list_copy(attrs) : pango_attr_list_new();
  pango_attr_list_insert(list, pango_attr_style_new(PANGO_STYLE_ITALIC));
  gtk_label_set_attributes(label.gobj(), list);
  pango_attr_list_unref(list);
}

}  // namespace td
