/*
 * Scrolls a lazily built list whose width is capped by Clamp, and can hold the view at the list's
 * end. scrollToEnd() sets stick_, and from then on each change of the adjustment's bounds moves
 * the view to the new end, or leaves that to the running animation. A scroll that is not the
 * pane's own clears stick_. The pane's own moves go through moveTo(), which is how
 * onValueChanged() tells them apart.
 */
#include "social/list_pane.h"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/viewport.h>

#include <algorithm>
#include <cmath>

#include "ui/theme.h"

namespace td {

// Gives its child at most `max` of its width, centred.
class ListPane::Clamp : public Gtk::Bin {
public:
  void setMax(int max) {
    max_ = max;
    queue_resize();
  }

protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = 0;
    if (auto* c = get_child(); c && c->get_visible()) c->get_preferred_width(minimum, natural);
    if (max_ > 0) natural = std::min(natural, max_);
    // The minimum is applied last and wins over the cap: with max 600, a natural width of 900
    // becomes 600, but a minimum of 700 stays 700.
    natural = std::max(natural, minimum);
  }
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    minimum = natural = 0;
    // Asks for the height at the width on_size_allocate() will give; at the full width, wrapped
    // text would be measured too short.
    if (auto* c = get_child(); c && c->get_visible()) c->get_preferred_height_for_width(inner(width), minimum, natural);
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    minimum = natural = 0;
    if (auto* c = get_child(); c && c->get_visible()) c->get_preferred_height(minimum, natural);
  }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_width_vfunc(minimum, natural);
  }
  void on_size_allocate(Gtk::Allocation& a) override {
    set_allocation(a);
    auto* c = get_child();
    if (!c || !c->get_visible()) return;
    const int w = inner(a.get_width());
    Gtk::Allocation child(a.get_x() + (a.get_width() - w) / 2, a.get_y(), w, a.get_height());
    c->size_allocate(child);
  }

private:
  // With max 600, a width of 1000 gives 600 and 400 stays 400; a max of 0 sets no cap.
  int inner(int width) const {
    int minimum = 0, natural = 0;
    if (auto* c = get_child()) c->get_preferred_width(minimum, natural);
    return std::max(minimum, max_ > 0 ? std::min(width, max_) : width);
  }
  int max_ = 0;
};

ListPane::ListPane(Builder build, Focusable focusable) : build_(std::move(build)), focusable_(std::move(focusable)) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  clamp_ = Gtk::make_managed<Clamp>();
  rows_ = Gtk::make_managed<ui::LazyList>();
  rows_->set_valign(Gtk::ALIGN_START);
  clamp_->add(*rows_);
  add(*clamp_);
  // Clamp cannot scroll by itself, so add() wrapped it in a viewport, which is the direct child
  // here.
  if (auto* vp = dynamic_cast<Gtk::Viewport*>(get_child())) vp->set_shadow_type(Gtk::SHADOW_NONE);
  auto adj = get_vadjustment();
  adj->signal_changed().connect([this] { onAdjustmentChanged(); });
  adj->signal_value_changed().connect([this] { onValueChanged(); });
}

ListPane::~ListPane() {
  // Both callbacks use this pane, so neither may outlive it.
  idle_.disconnect();
  if (tickId_) remove_tick_callback(tickId_);
}

void ListPane::setCount(std::size_t count, std::size_t firstChanged) {
  rows_->setRows({count, build_, nullptr, nullptr, focusable_}, firstChanged);
  keeper_.restore();  // the focused row was made anew
}

void ListPane::setPadding(int top, int bottom, int side) {
  rows_->set_margin_top(top);
  rows_->set_margin_bottom(bottom);
  rows_->set_margin_start(side);
  rows_->set_margin_end(side);
}

void ListPane::setMaxRowWidth(int width) { clamp_->setMax(width); }

Gtk::Widget* ListPane::rowWidget(std::size_t index) const { return rows_->built(index); }

std::vector<std::size_t> ListPane::builtRows() const {
  std::vector<std::size_t> out;
  for (const auto& [index, row] : rows_->builtRows()) out.push_back(index);
  return out;
}

double ListPane::end() const {
  auto adj = const_cast<ListPane*>(this)->get_vadjustment();
  // Content of 2000 in a page of 600 ends at 1400; content shorter than the page ends at the lower
  // bound.
  return std::max(adj->get_lower(), adj->get_upper() - adj->get_page_size());
}

bool ListPane::withinOfEnd(double px) const {
  auto adj = const_cast<ListPane*>(this)->get_vadjustment();
  return adj->get_value() + adj->get_page_size() >= adj->get_upper() - px;
}

void ListPane::moveTo(double value) {
  // set_value() emits value_changed before it returns, so the flag has to surround the call.
  moving_ = true;
  get_vadjustment()->set_value(value);
  moving_ = false;
}

void ListPane::scrollToEnd(std::chrono::milliseconds duration) {
  stick_ = true;
  const bool animate = duration.count() > 0 && get_mapped() && animationsEnabled();
  if (!animate) {
    if (tickId_) remove_tick_callback(tickId_);
    tickId_ = 0;
    moveTo(end());
    return;
  }
  tickFrom_ = get_vadjustment()->get_value();
  tickLength_ = duration;
  // Zero lets the next tick take its own frame time as the start. A running animation is thus
  // restarted from the current position with the same callback.
  tickStart_ = 0;
  if (!tickId_) tickId_ = add_tick_callback(sigc::mem_fun(*this, &ListPane::tick));
}

bool ListPane::tick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const gint64 now = clock->get_frame_time();
  if (!tickStart_) tickStart_ = now;
  const double t = std::clamp(double(now - tickStart_) / (double(tickLength_.count()) * 1000.0), 0.0, 1.0);
  const double eased = 1 - std::pow(1 - t, 3);  // ease-out
  // end() is read anew each frame, so the target follows rows measured on the way. From 200 to
  // 1000, half the time gives 0.875 of the distance, which is 900.
  moveTo(tickFrom_ + (end() - tickFrom_) * eased);
  if (t < 1) return true;
  tickId_ = 0;
  return false;
}

void ListPane::onAdjustmentChanged() {
  // The rows were measured or the window resized: the end moved.
  if (stick_ && !tickId_) moveTo(end());
  // Several changes before the next idle give one signal.
  if (laidOutPending_) return;
  laidOutPending_ = true;
  idle_ = Glib::signal_idle().connect([this] {
    laidOutPending_ = false;
    laidOut_.emit();
    return false;
  });
}

void ListPane::onValueChanged() {
  // The user scrolled away from the end: layouts no longer pull the view down.
  if (moving_ || tickId_) return;
  // One pixel of tolerance absorbs fractional positions. Only scrollToEnd() sets stick_ again.
  if (get_vadjustment()->get_value() < end() - 1) stick_ = false;
}

}  // namespace td
