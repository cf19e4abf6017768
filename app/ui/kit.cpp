#include "ui/kit.h"

#include <gtkmm/togglebutton.h>

#include <glibmm/main.h>
#include <glibmm/ustring.h>
#include <gtkmm/overlay.h>
#include <gtkmm/separator.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "ui/alpha_blur.h"
#include "ui/hover_tooltip.h"
#include "ui/keys.h"

namespace td::ui {

std::string initialLetter(const std::string& name) {
  if (!g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr)) return "?";
  const char* p = name.c_str();
  while (*p && g_unichar_isspace(g_utf8_get_char(p))) p = g_utf8_next_char(p);
  if (!*p) return "?";
  gunichar c = g_utf8_get_char(p);
  Glib::ustring first(1, c);
  return first.uppercase();
}

RowColors rowColors(std::optional<Color> accent) {
  if (!accent) return {palette::mint, palette::green, palette::ink};
  return {accent->withOpacity(0.12), *accent, *accent};
}

RowEnd rowEnd(bool hasTrailing, bool hasOnTap) {
  if (hasTrailing) return RowEnd::trailing;
  return hasOnTap ? RowEnd::chevron : RowEnd::none;
}

Gtk::Label* styledLabel(const std::string& text, const TextStyle& style, float xalign) {
  auto* l = Gtk::make_managed<Gtk::Label>();
  setStyledText(*l, text, style);
  l->set_xalign(xalign);
  return l;
}

Gtk::Label* centredText(const std::string& text, const TextStyle& style) {
  auto* l = styledLabel(text, style, 0.5);
  l->set_justify(Gtk::JUSTIFY_CENTER);
  l->set_line_wrap(true);
  return l;
}

Gtk::Spinner* centredSpinner(int size) {
  auto* s = Gtk::make_managed<Gtk::Spinner>();
  s->set_size_request(size, size);
  s->set_halign(Gtk::ALIGN_CENTER);
  s->set_valign(Gtk::ALIGN_CENTER);
  s->start();
  return s;
}

Gtk::Box* iconColumn(const Icon& icon, int iconSize, int spacing, Color iconColor) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_margin_start(32);
  column->set_margin_end(32);
  auto* view = Gtk::make_managed<IconView>(icon, iconSize, iconColor);
  view->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*view, Gtk::PACK_SHRINK);
  return column;
}

// ---- CardBox ----

CardBox::CardBox(BoxDecoration decoration, Gtk::Orientation orientation, bool clip)
    : Gtk::Box(orientation), decoration_(decoration), clip_(clip) {
  set_app_paintable(true);
  // A card of rows in the card look: the focus rings of its first and last rows follow its corners
  // (a square ring there was cut off by the clip).
  if (clip && orientation == Gtk::ORIENTATION_VERTICAL && decoration.radius == AppTheme::cardDecoration().radius)
    get_style_context()->add_class("td-rows-card");
}

bool CardBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double w = get_allocated_width(), h = get_allocated_height();
  cairo_t* c = cr->cobj();
  decoration_.paint(c, 0, 0, w, h);
  if (!clip_) return Gtk::Box::on_draw(cr);
  cairo_save(c);
  decoration_.path(c, 0, 0, w, h);
  cairo_clip(c);
  Gtk::Box::on_draw(cr);
  cairo_restore(c);
  // The border stays on top of whatever the children painted at the edge.
  BoxDecoration border = decoration_;
  border.color = palette::transparent;
  border.paint(c, 0, 0, w, h);
  return false;
}

// ---- Tap tooltip ----

namespace {

// Raises the input windows that `widget` owns in the window it draws on above their siblings.
void raiseInputWindows(GtkWidget* widget) {
  GdkWindow* parent = gtk_widget_get_parent_window(widget);
  if (!parent) return;
  std::vector<GdkWindow*> own;
  for (GList* l = gdk_window_peek_children(parent); l; l = l->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
    if (owner == widget) own.push_back(GDK_WINDOW(l->data));
  }
  for (auto* w : own) gdk_window_raise(w);
}

}  // namespace

Gtk::Widget* withTapTooltip(Gtk::Widget* target, const std::string& text) {
  if (text.empty()) return target;
  auto* box = Gtk::make_managed<Gtk::EventBox>();
  box->set_visible_window(false);
  // Its input window above the target's own: a drawn target (an emblem) has a window that would
  // take the pointer's press and send it past the box.
  box->set_above_child(true);
  box->add(*target);
  box->add_events(Gdk::BUTTON_RELEASE_MASK);
  // Inside a button (a podium place), the button shows its own input window over everything in it
  // once its children are mapped, and the tap would go to the button: the box's window goes back on
  // top before the next event is handled.
  box->signal_map().connect(
      [box] {
        Glib::signal_idle().connect_once(sigc::track_obj(
                                             [box] {
                                               if (box->get_mapped()) raiseInputWindows(GTK_WIDGET(box->gobj()));
                                             },
                                             *box),
                                         Glib::PRIORITY_HIGH);
      },
      true);
  // Read by what it shows when tapped.
  if (auto acc = box->get_accessible()) acc->set_name(text);
  // The pointer finds it by hovering too, as it finds GTK's tooltips (the ranking's rows): one
  // popover, shown after the hover's delay or at once on a tap.
  setHoverTooltip(*box, text);
  Gtk::Popover* pop = hoverTooltipOf(*box);
  pop->set_position(Gtk::POS_TOP);
  // The press is the box's as its release is: a button around it (a podium place) that took the
  // press would stay drawn pressed, the release never reaching it.
  box->signal_button_press_event().connect([](GdkEventButton*) { return true; });
  box->signal_button_release_event().connect([pop](GdkEventButton*) {
    pop->popup();
    return true;
  });
  g_object_set_data(G_OBJECT(box->gobj()), "td-tooltip", pop);
  return box;
}

Gtk::Popover* tapTooltipOf(Gtk::Widget* holder) {
  if (!holder) return nullptr;
  return static_cast<Gtk::Popover*>(g_object_get_data(G_OBJECT(holder->gobj()), "td-tooltip"));
}

// ---- TdGroup ----

TdGroup::TdGroup(std::vector<Gtk::Widget*> children)
    : CardBox(AppTheme::cardDecoration(), Gtk::ORIENTATION_VERTICAL, true) {
  get_style_context()->add_class("td-group");
  for (auto* c : children) append(c);
}

void TdGroup::append(Gtk::Widget* child) {
  if (count_ > 0) {
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
    divider->get_style_context()->add_class("td-divider");
    divider->set_margin_start(70);
    divider->show();
    pack_start(*divider, Gtk::PACK_SHRINK);
  }
  child->show();
  pack_start(*child, Gtk::PACK_SHRINK);
  ++count_;
}

std::vector<Gtk::Widget*> TdGroup::dividers() const {
  std::vector<Gtk::Widget*> out;
  for (auto* w : const_cast<TdGroup*>(this)->get_children())
    if (dynamic_cast<Gtk::Separator*>(w)) out.push_back(w);
  return out;
}

// ---- IconTile ----

IconTile::IconTile(Color fill, double size, double radius) : fill_(fill), radius_(radius) {
  set_has_window(false);  // only drawn, as IconView
  int px = static_cast<int>(std::ceil(size));
  set_size_request(px, px);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

bool IconTile::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  BoxDecoration d{fill_, palette::transparent, 0, radius_};
  d.paint(cr->cobj(), 0, 0, get_allocated_width(), get_allocated_height());
  return false;
}

// ---- TdRow ----

TdRow::TdRow(TdRowArgs args)
    : onTap_(std::move(args.onTap)), colors_(rowColors(args.color)), end_(rowEnd(args.trailing, bool(onTap_))) {
  set_visible_window(false);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->set_margin_start(16);
  row->set_margin_end(16);
  row->set_margin_top(14);
  row->set_margin_bottom(14);

  auto* tile = Gtk::make_managed<Gtk::Overlay>();
  tile->add(*Gtk::make_managed<IconTile>(colors_.tile));
  icon_ = Gtk::make_managed<IconView>(args.icon, 20, colors_.icon);
  tile->add_overlay(*icon_);
  // The overlay's window for the icon is raised on every allocation, over the row button's input:
  // it must let the pointer through.
  tile->set_overlay_pass_through(*icon_, true);
  tile->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*tile, Gtk::PACK_SHRINK);

  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  text->set_margin_start(14);
  text->set_valign(Gtk::ALIGN_CENTER);
  const TextTheme tt = AppTheme::textTheme();
  title_ = styledLabel(args.title, tt.bodyLarge.withSize(15).withWeight(600).withColor(colors_.title));
  title_->set_line_wrap(true);
  title_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  text->pack_start(*title_, Gtk::PACK_SHRINK);
  if (args.subtitle) {
    subtitle_ = styledLabel(*args.subtitle, tt.bodySmall);
    subtitle_->set_line_wrap(true);
    subtitle_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    text->pack_start(*subtitle_, Gtk::PACK_SHRINK);
  }
  row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);

  if (end_ == RowEnd::trailing) {
    endWidget_ = args.trailing;
  } else if (end_ == RowEnd::chevron) {
    endWidget_ = Gtk::make_managed<IconView>(icons::chevronRight, 22, palette::faint);
  }
  if (endWidget_) {
    endWidget_->set_valign(Gtk::ALIGN_CENTER);
    endWidget_->set_margin_start(8);
    row->pack_end(*endWidget_, Gtk::PACK_SHRINK);
  }

  if (onTap_) {
    button_ = Gtk::make_managed<Gtk::Button>();
    button_->set_relief(Gtk::RELIEF_NONE);
    button_->get_style_context()->add_class("td-row");
    button_->add(*row);
    button_->signal_clicked().connect([this] { tap(); });
    setFocusKey(*button_, title_->get_text());  // its subtitle may change between rebuilds
    add(*button_);
  } else {
    add(*row);
  }
  show_all();
}

void TdRow::tap() {
  if (onTap_) onTap_();
}

// ---- TdSectionHead ----

TdSectionHead::TdSectionHead(const std::string& title, std::optional<std::string> trailing)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  const TextTheme tt = AppTheme::textTheme();
  title_ = styledLabel(title, tt.titleLarge.withSize(20));
  title_->set_line_wrap(true);
  pack_start(*title_, Gtk::PACK_EXPAND_WIDGET);
  if (trailing) {
    trailing_ = styledLabel(*trailing, tt.bodySmall, 1);
    trailing_->set_valign(Gtk::ALIGN_CENTER);
    pack_end(*trailing_, Gtk::PACK_SHRINK);
  }
  show_all();
}

// ---- TdStatBox ----

TdStatBox::TdStatBox(const std::string& value, const std::string& label)
    : CardBox(AppTheme::cardDecoration({.radius = 16}), Gtk::ORIENTATION_VERTICAL) {
  const TextTheme tt = AppTheme::textTheme();
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  inner->set_margin_start(12);
  inner->set_margin_end(12);
  inner->set_margin_top(14);
  inner->set_margin_bottom(14);
  value_ = styledLabel(value, tt.headlineSmall.withSize(22).withColor(palette::deepGreen));
  value_->set_ellipsize(Pango::ELLIPSIZE_END);
  value_->set_single_line_mode(true);
  label_ = styledLabel(label, tt.bodySmall.withSize(11.5));
  label_->set_line_wrap(true);
  inner->pack_start(*value_, Gtk::PACK_SHRINK);
  inner->pack_start(*label_, Gtk::PACK_SHRINK);
  pack_start(*inner, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

// ---- TdInitialAvatar ----

TdInitialAvatar::TdInitialAvatar(const std::string& name, double size, std::optional<Color> background)
    : letter_(initialLetter(name)), size_(size), background_(background.value_or(palette::cream)) {
  set_has_window(false);  // only drawn, also inside buttons and rows
  int px = static_cast<int>(std::ceil(size));
  set_size_request(px, px);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

void TdInitialAvatar::paint(cairo_t* cr, double x, double y) const {
  cairo_save(cr);
  background_.setSource(cr);
  cairo_arc(cr, x + size_ / 2, y + size_ / 2, size_ / 2, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  TextStyle style{AppTheme::kSerifFamily, 0.42 * size_, 600, 0, palette::gold, 0};
  PangoFontDescription* fd = style.fontDescription();
  pango_layout_set_font_description(layout, fd);
  pango_font_description_free(fd);
  pango_layout_set_text(layout, letter_.c_str(), -1);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  palette::gold.setSource(cr);
  // Centred on the logical box horizontally and on the glyph itself vertically, as a letter in a
  // circle reads best.
  cairo_move_to(cr, x + (size_ - logical.width) / 2.0 - logical.x, y + (size_ - ink.height) / 2.0 - ink.y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_restore(cr);
}

bool TdInitialAvatar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paint(cr->cobj(), (get_allocated_width() - size_) / 2, (get_allocated_height() - size_) / 2);
  return true;
}

// ---- TdSegmented ----

namespace {
// Set while the selection is shown again (set_active emits "clicked"); UI thread only.
bool segmentsSyncing = false;

// A segment chosen while it has the focus: the caller rebuilds the switch with the new selection,
// and the old one goes with the focus. The switch built in its place (same labels, same window)
// takes the focus back when it is mapped, unless the focus has gone elsewhere meanwhile (a load
// that replaces the screen with a progress indicator can take seconds). UI thread only.
struct FocusHandOver {
  std::vector<std::string> labels;
  GtkWidget* window = nullptr;  // weak
  GtkWidget* from = nullptr;    // weak: the switch chosen in
  gint64 until = 0;
};
std::optional<FocusHandOver> handOver;

void dropHandOver() {
  if (!handOver) return;
  if (handOver->window) g_object_remove_weak_pointer(G_OBJECT(handOver->window), (gpointer*)&handOver->window);
  if (handOver->from) g_object_remove_weak_pointer(G_OBJECT(handOver->from), (gpointer*)&handOver->from);
  handOver.reset();
}

void offerFocus(GtkWidget* from, const std::vector<std::string>& labels) {
  dropHandOver();
  GtkWidget* window = gtk_widget_get_toplevel(from);
  if (!GTK_IS_WINDOW(window)) return;
  handOver = FocusHandOver{labels, window, from, g_get_monotonic_time() + 60 * G_USEC_PER_SEC};
  g_object_add_weak_pointer(G_OBJECT(window), (gpointer*)&handOver->window);
  g_object_add_weak_pointer(G_OBJECT(from), (gpointer*)&handOver->from);
}
}  // namespace

void TdSegmentedBase::on_map() {
  Gtk::Box::on_map();
  if (!handOver || handOver->labels != labels_ || handOver->from == GTK_WIDGET(gobj())) return;
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(gobj()));
  if (window != handOver->window) return;
  // The switch chosen in still stands (its caller changed it in place), the focus has moved on, or
  // the choice is long past: nothing to hand over.
  const bool stands = handOver->from && gtk_widget_get_mapped(handOver->from);
  const bool moved = gtk_window_get_focus(GTK_WINDOW(window)) != nullptr;
  const bool late = g_get_monotonic_time() > handOver->until;
  dropHandOver();
  if (stands || moved || late || selected_ < 0 || selected_ >= static_cast<int>(buttons_.size())) return;
  buttons_[static_cast<std::size_t>(selected_)]->grab_focus();
}

TdSegmentedBase::TdSegmentedBase(const std::vector<std::string>& labels, int selected, std::function<void(int)> onIndex)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), labels_(labels), onIndex_(std::move(onIndex)) {
  get_style_context()->add_class("td-segmented");
  set_homogeneous(true);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // A toggle, so that a screen reader reads each segment with its selected state.
    auto* b = Gtk::make_managed<Gtk::ToggleButton>();
    b->get_style_context()->add_class("td-segment");
    b->set_relief(Gtk::RELIEF_NONE);
    auto* l = Gtk::make_managed<Gtk::Label>();
    l->set_use_markup(false);
    l->set_text(labels[i]);
    l->set_ellipsize(Pango::ELLIPSIZE_END);
    b->add(*l);
    b->signal_clicked().connect([this, i, b] {
      if (segmentsSyncing) return;
      setSelectedIndex(selected_);  // the caller decides the selection
      if (b->has_focus()) offerFocus(GTK_WIDGET(gobj()), labels_);
      if (onIndex_) onIndex_(static_cast<int>(i));
    });
    pack_start(*b, Gtk::PACK_EXPAND_WIDGET);
    buttons_.push_back(b);
  }
  setSelectedIndex(selected);
  show_all();
}

namespace {
constexpr gint64 kSegmentChangeUs = 180000;
}  // namespace

double TdSegmentedBase::shown() const {
  if (changedAt_ == 0) return 1;
  const double t = std::clamp(static_cast<double>(g_get_monotonic_time() - changedAt_) / kSegmentChangeUs, 0.0, 1.0);
  return 1 - (1 - t) * (1 - t);  // eased out, as the segments' colours change
}

bool TdSegmentedBase::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* c = cr->cobj();
  const double w = get_allocated_width(), h = get_allocated_height();
  roundedRectPath(c, 0, 0, w, h, 14);
  palette::sand.setSource(c);
  cairo_fill(c);
  // Ink at 0.04, 4 px down, blur radius 12.
  const Gtk::Allocation self = get_allocation();
  const double t = shown();
  auto shadow = [&](int index, double strength) {
    if (index < 0 || index >= static_cast<int>(buttons_.size()) || strength <= 0) return;
    const Gtk::Allocation a = buttons_[static_cast<std::size_t>(index)]->get_allocation();
    paintBoxShadow(c, a.get_x() - self.get_x(), a.get_y() - self.get_y() + 4, a.get_width(), a.get_height(), 10,
                   blurSigmaOf(12), palette::ink.withOpacity(0.04 * strength));
  };
  shadow(selected_, t);
  if (previous_ != selected_) shadow(previous_, 1 - t);
  return Gtk::Box::on_draw(cr);
}

TdSegmentedBase::~TdSegmentedBase() {
  // The change's animation ends with the switch.
  if (tick_ != 0 && gobj()) remove_tick_callback(tick_);
}

void TdSegmentedBase::setSelectedIndex(int index) {
  if (index != selected_ && selected_ >= 0 && get_mapped() && animationsEnabled()) {
    previous_ = selected_;
    changedAt_ = g_get_monotonic_time();
    if (tick_ == 0)
      tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        queue_draw();
        if (shown() < 1) return true;
        tick_ = 0;
        changedAt_ = 0;
        return false;
      });
  }
  selected_ = index;
  segmentsSyncing = true;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    auto ctx = buttons_[i]->get_style_context();
    if (static_cast<int>(i) == index)
      ctx->add_class("selected");
    else
      ctx->remove_class("selected");
    if (auto* t = dynamic_cast<Gtk::ToggleButton*>(buttons_[i])) t->set_active(static_cast<int>(i) == index);
  }
  segmentsSyncing = false;
}

}  // namespace td::ui
