#include "mushaf/reading_widgets.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/gestureswipe.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/keys.h"
#include "ui/kit.h"

namespace td {

// ---- Glyphs ----

ReadingGlyph::ReadingGlyph(Kind kind, double size, Color color) : kind_(kind), size_(size), color_(color) {
  // Only drawn, inside buttons: a window of its own, mapped when the glyph shows after its button,
  // would lie above the button's input and take the pointer's press.
  set_has_window(false);
  set_size_request(static_cast<int>(size), static_cast<int>(size));
}

void ReadingGlyph::set(Kind kind, Color color) {
  if (kind == kind_ && color == color_) return;
  kind_ = kind;
  color_ = color;
  queue_draw();
}

bool ReadingGlyph::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  paint(cr, kind_, (w - size_) / 2, (h - size_) / 2, size_, color_);
  return true;
}

void ReadingGlyph::paint(const Cairo::RefPtr<Cairo::Context>& cr, Kind kind, double x, double y, double s,
                         Color color) {
  cr->save();
  cr->translate(x, y);
  cr->scale(s / 24.0, s / 24.0);
  cr->set_source_rgba(color.r(), color.g(), color.b(), color.a());
  cr->set_line_width(2);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  cr->set_line_join(Cairo::LINE_JOIN_ROUND);
  switch (kind) {
    case Kind::stop:
      roundedRectPath(cr->cobj(), 6, 6, 12, 12, 2);
      cr->fill();
      break;
    case Kind::bookmark:
      cr->move_to(6, 3);
      cr->line_to(18, 3);
      cr->line_to(18, 21);
      cr->line_to(12, 16);
      cr->line_to(6, 21);
      cr->close_path();
      cr->stroke();
      break;
    case Kind::palette:
      cr->arc(12, 12, 9, 0.25 * M_PI, 2.25 * M_PI - 0.35);
      cr->curve_to(18, 16, 14, 17, 15, 19.5);
      cr->stroke();
      for (auto [dx, dy] : {std::pair{8.0, 10.0}, {12.0, 7.0}, {16.0, 10.0}, {8.5, 14.5}}) {
        cr->arc(dx, dy, 1.4, 0, 2 * M_PI);
        cr->fill();
      }
      break;
    case Kind::mic:
    case Kind::micFilled:
      roundedRectPath(cr->cobj(), 9, 3, 6, 11, 3);
      if (kind == Kind::micFilled)
        cr->fill();
      else
        cr->stroke();
      cr->arc_negative(12, 11, 6, M_PI, 0);
      cr->stroke();
      cr->move_to(12, 17);
      cr->line_to(12, 21);
      cr->move_to(9, 21);
      cr->line_to(15, 21);
      cr->stroke();
      break;
  }
  cr->restore();
}

// ---- Microphone indicator ----

MicIndicator::MicIndicator(double size) : size_(size) {
  set_has_window(false);
  set_size_request(static_cast<int>(size), static_cast<int>(size));
}

void MicIndicator::set(double level, bool voiced) {
  level = std::clamp(level, 0.0, 1.0);
  if (level == level_ && voiced == voiced_) return;
  level_ = level;
  voiced_ = voiced;
  queue_draw();
}

bool MicIndicator::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const double cx = w / 2, cy = h / 2, r = std::min(w, h) / 2 - 3;
  cr->set_line_width(3);
  cr->set_source_rgba(kTrack.r(), kTrack.g(), kTrack.b(), kTrack.a());
  cr->arc(cx, cy, r, 0, 2 * M_PI);
  cr->stroke();
  const Color c = colour();
  cr->set_source_rgba(c.r(), c.g(), c.b(), c.a());
  if (level_ > 0) {
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->arc(cx, cy, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * level_);
    cr->stroke();
  }
  const double icon = size_ * 0.45;
  ReadingGlyph::paint(cr, voiced_ ? ReadingGlyph::Kind::micFilled : ReadingGlyph::Kind::mic, cx - icon / 2,
                      cy - icon / 2, icon, c);
  return true;
}

// ---- Pager ----

namespace {
Gtk::Button* edgeButton(const ui::Icon& icon, Gtk::Align side, const std::string& name) {
  auto* b = ui::iconButton(icon, 28, palette::muted);
  b->set_halign(side);
  b->set_valign(Gtk::ALIGN_CENTER);
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_tooltip_text(name);
  ui::setAccessibleName(*b, name);
  b->set_no_show_all(true);
  b->show_all_children();
  return b;
}

std::string pageName(int page) { return "Halaman " + std::to_string(page); }

// A chip over the page while it is zoomed: that the page is zoomed and how far, and the way back.
Gtk::Button* zoomChip(Gtk::Label*& label) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->get_style_context()->add_class("td-chip");
  b->get_style_context()->add_class("td-zoom-chip");
  // A halo of the page's colour keeps it, and its ring inside it, apart from the glyphs under it.
  auto css = Gtk::CssProvider::create();
  css->load_from_data("button.td-zoom-chip { box-shadow: 0 0 0 3px " + palette::page.css() +
                      "; }"
                      "button.td-zoom-chip:focus { outline-offset: -4px; }");
  b->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  content->pack_start(*Gtk::make_managed<ui::IconView>(ui::icons::search, 16), Gtk::PACK_SHRINK);
  label = ui::styledLabel("", AppTheme::textTheme().labelLarge);
  content->pack_start(*label, Gtk::PACK_SHRINK);
  b->add(*content);
  b->set_halign(Gtk::ALIGN_CENTER);
  b->set_valign(Gtk::ALIGN_END);
  b->set_margin_bottom(12);
  b->set_tooltip_text("Seluruh halaman (Ctrl+0)");
  b->set_no_show_all(true);
  b->show_all_children();
  return b;
}
}  // namespace

ReadingPager::ReadingPager(int pageStart, int count, int initialIndex, std::shared_ptr<const MushafWordSets> words)
    : pageStart_(pageStart),
      count_(std::max(count, 1)),
      index_(std::clamp(initialIndex, 0, std::max(count, 1) - 1)),
      words_(std::move(words)) {
  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  stack_.set_hexpand(true);
  stack_.set_vexpand(true);
  // The page takes the keyboard as a whole (its views hold no control) and shows a ring then.
  area_.set_can_focus(true);
  area_.get_style_context()->add_class("td-activatable");  // the theme's ring
  ui::setAccessibleRole(area_, ATK_ROLE_PAGE);
  atk_object_set_description(gtk_widget_get_accessible(GTK_WIDGET(area_.gobj())),
                             "Panah kiri atau Page Down: halaman berikutnya. Panah kanan atau Page Up: halaman "
                             "sebelumnya. Ctrl+plus dan Ctrl+minus: perbesar dan perkecil; saat diperbesar, panah "
                             "dan Page Up atau Page Down menggeser halaman. Ctrl+0: seluruh halaman.");
  area_.pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  area_.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        if (area_.has_visible_focus())
          gtk_render_focus(area_.get_style_context()->gobj(), cr->cobj(), 2, 2, area_.get_allocated_width() - 4,
                           area_.get_allocated_height() - 4);
        return false;
      },
      true);
  add(area_);
  nextButton_ = edgeButton(ui::icons::chevronLeft, Gtk::ALIGN_START, "Halaman berikutnya");
  previousButton_ = edgeButton(ui::icons::chevronRight, Gtk::ALIGN_END, "Halaman sebelumnya");
  zoomButton_ = zoomChip(zoomLabel_);
  add_overlay(*nextButton_);
  add_overlay(*previousButton_);
  add_overlay(*zoomButton_);
  nextButton_->signal_clicked().connect([this] { next(); });
  previousButton_->signal_clicked().connect([this] { previous(); });
  zoomButton_->signal_clicked().connect([this] {
    if (auto* v = currentView()) v->state().resetZoom();
  });
  signal_key_press_event().connect(sigc::mem_fun(*this, &ReadingPager::onKey), false);
  swipe_ = Gtk::GestureSwipe::create(*this);
  swipe_->signal_swipe().connect([this](double vx, double vy) {
    if (std::abs(vx) < 300 || std::abs(vx) < std::abs(vy)) return;
    // Right to left: dragging the page to the right brings the next one in from the left.
    if (vx > 0)
      next();
    else
      previous();
  });
  // A press on the page gives it the keyboard: the keys turn it from then on.
  press_ = Gtk::GestureMultiPress::create(area_);
  press_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  press_->signal_pressed().connect([this](int, double, double) { area_.grab_focus(); });
  show(index_);
}

bool ReadingPager::zoomKey(const GdkEventKey& e) {
  auto* v = currentView();
  return v && v->zoomKey(e);
}

bool ReadingPager::onKey(GdkEventKey* e) {
  if (zoomKey(*e)) return true;
  // A zoomed page takes the arrows and Page keys to pan.
  if (auto* v = currentView(); v && v->panKey(*e)) return true;
  // With a modifier the key is another's (Alt+Left goes back).
  if (e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK)) return false;
  switch (e->keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: next(); return true;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: previous(); return true;
    default: return false;
  }
}

bool ReadingPager::on_focus(Gtk::DirectionType direction) {
  // Tab: the page, its zoom chip, then the chevrons (the next page's, then the previous page's).
  // GTK orders the children by their centres, and the chevrons are centred as the page is: one
  // came before it.
  const bool forward = direction == Gtk::DIR_TAB_FORWARD;
  if (!forward && direction != Gtk::DIR_TAB_BACKWARD) return Gtk::Overlay::on_focus(direction);
  std::vector<Gtk::Widget*> order{&area_, zoomButton_, nextButton_, previousButton_};
  if (!forward) std::reverse(order.begin(), order.end());
  auto it = order.begin();
  if (Gtk::Widget* current = get_focus_child()) {
    it = std::find(order.begin(), order.end(), current);
    if (it == order.end()) return Gtk::Overlay::on_focus(direction);
    ++it;  // none of them has a control inside to move to
  }
  for (; it != order.end(); ++it)
    if ((*it)->get_visible() && (*it)->child_focus(direction)) return true;
  return false;
}

void ReadingPager::jumpTo(int i) {
  i = std::clamp(i, 0, count_ - 1);
  if (i == index_) return;
  index_ = i;
  show(i);
  if (onPageChanged) onPageChanged(i);
}

void ReadingPager::show(int i) {
  auto it = views_.find(i);
  if (it == views_.end()) {
    auto view = std::make_unique<MushafPageView>(pageStart_ + i, words_);
    stack_.add(*view);
    view->show_all();
    it = views_.emplace(i, std::move(view)).first;
  } else {
    it->second->update(pageStart_ + i, words_);
  }
  stack_.set_visible_child(*it->second);
  // Keep the neighbours a reader turns back to; let far pages go.
  for (auto v = views_.begin(); v != views_.end();) {
    if (std::abs(v->first - i) > 2) {
      stack_.remove(*v->second);
      v = views_.erase(v);
    } else {
      ++v;
    }
  }
  // A chevron that goes at the range's end hands the keyboard to the page.
  for (auto [button, shown] : {std::pair{nextButton_, i < count_ - 1}, std::pair{previousButton_, i > 0}}) {
    if (!shown && button->has_focus()) area_.grab_focus();
    button->set_visible(shown);
  }
  ui::setAccessibleName(area_, pageName(pageStart_ + i));
  zoomWatch_ = it->second->state().zoomTransform().listen([this](const ZoomTransform&) { showZoom(); });
  showZoom();
}

void ReadingPager::showZoom() {
  auto* v = currentView();
  const bool zoomed = v && v->panningEnabled();
  if (zoomed) {
    const std::string percent = std::to_string(v->zoomPercent()) + "%";
    zoomLabel_->set_text(percent);
    ui::setAccessibleName(*zoomButton_, "Perbesaran " + percent + ". Kembali ke seluruh halaman");
  }
  // The chip going with the focus on it hands the keyboard to the page.
  if (!zoomed && zoomButton_->has_focus()) area_.grab_focus();
  zoomButton_->set_visible(zoomed);
}

void ReadingPager::update(std::shared_ptr<const MushafWordSets> words) {
  words_ = std::move(words);
  if (auto* v = currentView()) v->update(pageStart_ + index_, words_);
}

MushafPageView* ReadingPager::currentView() const {
  auto it = views_.find(index_);
  return it == views_.end() ? nullptr : it->second.get();
}

}  // namespace td
