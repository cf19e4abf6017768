#include "ui/lazy_list.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/scheduler.h"

namespace td::ui {

namespace {

// However small the rows, no more than this many are built at once.
constexpr std::size_t kMaxBuilt = 300;
// Kinds measured ahead (more kinds take the first one's height until built).
constexpr std::size_t kMaxKinds = 64;
// Until anything is measured.
constexpr int kFirstEstimate = 48;
// The tallest a list gets: cairo draws within 2^23 px, and a scrolled window's content taller than
// that drew nothing at all (a history of 100,000 periods was a blank page). Taller rows are shifted.
constexpr std::int64_t kMaxHeight = 8'000'000;
// The stretch at either end of a taller list where its rows stand unshifted (or shifted by all of the
// excess): far longer than any view and its margins.
constexpr double kEndStretch = kMaxHeight / 8;
// Rows kept for rebinding beyond those built.
constexpr std::size_t kPoolPerKind = 48;
// An update builds the rows on the screen at once, and those of the margin around them for this
// long; the rest of the margin waits for the next frame (rows are rich: a few ms each).
constexpr gint64 kMarginBudgetUs = 6000;

}  // namespace

LazyList::LazyList(int spacing, std::optional<Color> divider) : spacing_(std::max(spacing, 0)), divider_(divider) {
  set_has_window(false);
  set_redraw_on_allocate(false);
}

LazyList::~LazyList() {
  live_.kill();
  idle_.disconnect();
  afterFrame_.disconnect();
  valueChanged_.disconnect();
  adjustmentChanged_.disconnect();
  std::vector<Gtk::Widget*> children;
  for (auto& [i, w] : built_) children.push_back(w);
  for (auto& [k, ws] : pool_) children.insert(children.end(), ws.begin(), ws.end());
  built_.clear();
  pool_.clear();
  indexOf_.clear();
  for (auto* w : children) w->unparent();
}

void LazyList::setRows(Rows rows, std::size_t unchanged) {
  if (!rows.make) rows.count = 0;
  unchanged = std::min({unchanged, rows.count, rows_.count});
  // The rows before `unchanged` keep their widgets and heights, so the view stays on them (and the
  // keyboard on its control); the others go, and the pool, made for the functions before.
  dropFrom(unchanged);
  rows_ = std::move(rows);
  heights_.resize(rows_.count, -1);
  std::fill(heights_.begin() + static_cast<std::ptrdiff_t>(unchanged), heights_.end(), -1);
  if (unchanged == 0) {
    measuredWidth_ = -1;  // kinds are measured again for these rows
    kindHeight_.clear();
    shift_ = 0;
    lastTop_.reset();
    sourceTop_.reset();
  }
  offsetsDirty_ = true;
  pending_ = rows_.count > 0;
  update();
  queue_resize();
}

void LazyList::dropFrom(std::size_t first) {
  std::vector<Gtk::Widget*> gone;
  for (auto it = built_.lower_bound(first); it != built_.end(); it = built_.erase(it)) {
    indexOf_.erase(it->second);
    gone.push_back(it->second);
  }
  for (auto& [k, ws] : pool_) gone.insert(gone.end(), ws.begin(), ws.end());
  pool_.clear();
  // Setting rows may come from a handler of one of these rows: they go on idle.
  for (auto* w : gone) destroyLater(w);
}

void LazyList::destroyLater(Gtk::Widget* row) {
  GtkWidget* raw = row->gobj();
  g_object_ref(raw);
  row->unparent();
  postIdle([raw] {
    gtk_widget_destroy(raw);
    g_object_unref(raw);
  });
}

Gtk::Widget* LazyList::built(std::size_t index) const {
  auto it = built_.find(index);
  return it == built_.end() ? nullptr : it->second;
}

std::vector<std::pair<std::size_t, Gtk::Widget*>> LazyList::builtRows() const { return {built_.begin(), built_.end()}; }

std::optional<std::size_t> LazyList::indexOf(const Gtk::Widget& row) const {
  auto it = indexOf_.find(&row);
  if (it == indexOf_.end()) return std::nullopt;
  return it->second;
}

int LazyList::rowHeight(std::size_t index) const {
  if (index >= rows_.count) return 0;
  if (heights_[index] >= 0) return heights_[index];
  if (auto it = kindHeight_.find(kindOf(index)); it != kindHeight_.end()) return it->second;
  return estimate_ > 0 ? estimate_ : kFirstEstimate;
}

const std::vector<std::int64_t>& LazyList::offsets() {
  if (!offsetsDirty_ && offsets_.size() == rows_.count + 1) return offsets_;
  offsets_.resize(rows_.count + 1);
  std::int64_t y = 0;
  for (std::size_t i = 0; i < rows_.count; ++i) {
    offsets_[i] = y;
    y += rowHeight(i) + (i + 1 < rows_.count ? spacing_ : 0);
  }
  offsets_[rows_.count] = y;
  offsetsDirty_ = false;
  return offsets_;
}

std::int64_t LazyList::height() { return std::min(offsets().back(), kMaxHeight); }

std::int64_t LazyList::excess() { return offsets().back() - height(); }

int LazyList::rowTop(std::size_t index) {
  const auto& off = offsets();
  return static_cast<int>(
      std::clamp<std::int64_t>(off[std::min(index, rows_.count)] - shift_, INT_MIN / 2, INT_MAX / 2));
}

// The shift grows evenly with the view's place between the two end stretches, so the scroll bar's
// place is the rows' place in the whole list, the ends of its range the list's ends.
double LazyList::shiftAt(double top) {
  const double span = static_cast<double>(kMaxHeight) - 2 * kEndStretch;
  return static_cast<double>(excess()) * std::clamp((top - kEndStretch) / span, 0.0, 1.0);
}

double LazyList::topAt(double rowsTop) {
  const double e = static_cast<double>(excess()), span = static_cast<double>(kMaxHeight) - 2 * kEndStretch;
  if (rowsTop <= kEndStretch) return rowsTop;
  if (rowsTop >= kMaxHeight - kEndStretch + e) return rowsTop - e;
  return kEndStretch + (rowsTop - kEndStretch) * span / (span + e);
}

bool LazyList::setShift(std::int64_t shift) {
  if (shift == shift_) return false;
  shift_ = shift;
  queue_resize();  // the built rows stand elsewhere in the list now
  return true;
}

bool LazyList::follow() {
  if (!viewport_) watchScroller();
  const std::int64_t e = excess();
  if (e == 0 || !adjustment_) {
    lastTop_.reset();
    sourceTop_.reset();
    return setShift(0);
  }
  const auto listTop = topInContent();
  const double page = adjustment_->get_page_size();
  if (!listTop || page <= 0) return false;
  const double value = adjustment_->get_value();
  const double top = value - *listTop;
  // Not moved since (another pass of an update, or the list's own move): all stays, also where a
  // fling would go on from.
  if (lastTop_ && std::abs(top - *lastTop_) < 0.5 && shift_ <= e) return false;
  double shift = static_cast<double>(shift_);
  if (value <= adjustment_->get_lower()) {
    shift = 0;
  } else if (value >= adjustment_->get_upper() - page) {
    shift = static_cast<double>(e);
  } else {
    // After the list put the bar back, a scrolling that sets places of its own (a fling) goes on
    // from where it had put it, and under the shift of then; one that adds steps (the wheel, the
    // keys), from where the bar is now.
    const bool fromSource = sourceTop_ && (!lastTop_ || std::abs(top - *sourceTop_) < std::abs(top - *lastTop_));
    const std::optional<double> from = fromSource ? sourceTop_ : lastTop_;
    if (!from || std::abs(top - *from) > page)
      shift = shiftAt(top);  // a jump of the bar: the rows of its place
    else if (fromSource)
      shift = static_cast<double>(sourceShift_);
  }
  sourceTop_.reset();
  bool moved = setShift(std::clamp<std::int64_t>(std::llround(shift), 0, e));
  // Steps move the rows further than the bar's place says: past two views (a pixel of the bar is
  // many views), or in an end stretch, where the rows are unshifted or shifted whole, the bar goes
  // back under them. So its range's ends are reached with the rows' ends, step by step.
  const double rowsTop = top + static_cast<double>(shift_);
  const double want = topAt(rowsTop);
  const double apart = top - want;
  const bool atEnd = want <= kEndStretch || want >= kMaxHeight - kEndStretch;
  if (std::abs(apart) > 2 * page || (atEnd && std::abs(apart) >= 1)) {
    if (std::abs(apart) > 2 * page) {
      sourceTop_ = top;
      sourceShift_ = shift_;
    }
    moved = setShift(std::clamp<std::int64_t>(std::llround(rowsTop - want), 0, e)) || moved;
    lastTop_ = rowsTop - static_cast<double>(shift_);
    adjustment_->set_value(*lastTop_ + *listTop);
    return moved;
  }
  lastTop_ = top;
  return moved;
}

void LazyList::moveTo(double rowsTop, int listTop) {
  const double value = adjustment_->get_value(), page = adjustment_->get_page_size();
  const double now = value - listTop + static_cast<double>(shift_);
  if (excess() == 0 || std::abs(rowsTop - now) <= page) {
    adjustment_->set_value(value + (rowsTop - now));  // a step: the shift stays
    return;
  }
  setShift(std::clamp<std::int64_t>(std::llround(rowsTop - topAt(rowsTop)), 0, excess()));
  lastTop_ = rowsTop - static_cast<double>(shift_);
  sourceTop_.reset();
  adjustment_->set_value(*lastTop_ + listTop);
}

int LazyList::measuredHeight(Gtk::Widget& row) const {
  int min = 0, nat = 0;
  if (width_ > 0)
    row.get_preferred_height_for_width(width_, min, nat);
  else
    row.get_preferred_height(min, nat);
  return std::max({min, nat, 1});
}

bool LazyList::measure(std::size_t index, Gtk::Widget& row) {
  const int before = rowHeight(index);
  const int h = measuredHeight(row);
  heights_[index] = h;
  kindHeight_.try_emplace(kindOf(index), h);
  if (estimate_ == 0) estimate_ = h;
  if (h == before) return false;
  offsetsDirty_ = true;
  return true;
}

Gtk::Widget* LazyList::acquire(std::size_t index) {
  if (auto* w = built(index)) return w;
  Gtk::Widget* row = nullptr;
  if (rows_.rebind) {
    auto& pool = pool_[kindOf(index)];
    if (!pool.empty()) {
      row = pool.back();
      pool.pop_back();
      rows_.rebind(*row, index);
    }
  }
  if (!row) {
    row = rows_.make(index);
    if (!row) return nullptr;
    row->show_all();
    row->set_child_visible(false);  // mapped below, once it is placed
    row->set_parent(*this);
  }
  built_[index] = row;
  indexOf_[row] = index;
  measure(index, *row);
  return row;
}

void LazyList::release(std::size_t index) {
  auto it = built_.find(index);
  if (it == built_.end()) return;
  Gtk::Widget* row = it->second;
  built_.erase(it);
  indexOf_.erase(row);
  if (rows_.rebind) {
    auto& pool = pool_[kindOf(index)];
    if (pool.size() < kPoolPerKind) {
      row->set_child_visible(false);
      pool.push_back(row);
      return;
    }
  }
  destroyLater(row);
}

bool LazyList::ready() const {
  // Rows measured before the list is in a window, or before it has its width, would be measured
  // without the theme or at the wrong width.
  auto* top = const_cast<LazyList*>(this)->get_toplevel();
  return top && top->get_is_toplevel() && get_realized() && width_ > 0;
}

void LazyList::measureKinds() {
  if (measuredWidth_ == width_) return;
  measuredWidth_ = width_;
  std::fill(heights_.begin(), heights_.end(), -1);
  kindHeight_.clear();
  estimate_ = 0;
  offsetsDirty_ = true;
  for (auto& [i, row] : built_) measure(i, *row);
  // One row of each kind not built, measured and let go.
  std::map<int, std::size_t> firstOfKind;
  if (!rows_.kindOf) {
    if (rows_.count > 0) firstOfKind[0] = 0;
  } else {
    for (std::size_t i = 0; i < rows_.count && firstOfKind.size() < kMaxKinds; ++i)
      firstOfKind.try_emplace(kindOf(i), i);
  }
  // Kept built: update() lets go of those out of view, and shows those in it without making them
  // again.
  for (auto [kind, i] : firstOfKind) {
    if (kindHeight_.count(kind)) continue;
    acquire(i);
  }
}

void LazyList::watchScroller() {
  Gtk::Viewport* found = nullptr;
  for (Gtk::Widget* w = get_parent(); w; w = w->get_parent())
    if (auto* v = dynamic_cast<Gtk::Viewport*>(w)) {
      found = v;
      break;
    }
  auto adjustment = found ? found->get_vadjustment() : Glib::RefPtr<Gtk::Adjustment>();
  if (found == viewport_ && adjustment == adjustment_) return;
  valueChanged_.disconnect();
  adjustmentChanged_.disconnect();
  viewport_ = found;
  adjustment_ = adjustment;
  lastTop_.reset();
  sourceTop_.reset();
  if (!adjustment_) return;
  // A scroll step builds what comes into view before the frame that shows it.
  valueChanged_ = adjustment_->signal_value_changed().connect([this] { update(); });
  // A new page size comes during a layout: build after it.
  adjustmentChanged_ = adjustment_->signal_changed().connect([this] { updateLater(); });
}

void LazyList::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Container::on_hierarchy_changed(previousToplevel);
  watchScroller();
  updateLater();
}

std::optional<int> LazyList::topInContent() {
  if (!viewport_) return std::nullopt;
  Gtk::Widget* content = viewport_->get_child();
  if (!content) return std::nullopt;
  int x = 0, y = 0;
  if (!translate_coordinates(*content, 0, 0, x, y)) return std::nullopt;
  return y;
}

std::optional<LazyList::View> LazyList::view() {
  if (!viewport_) watchScroller();
  if (!adjustment_) {
    // Not in a scrolled window: as far as the list's own height goes (capped by kMaxBuilt).
    return View{0, static_cast<double>(get_allocated_height())};
  }
  const auto top = topInContent();
  const double page = adjustment_->get_page_size();
  if (!top || page <= 0) return std::nullopt;
  const double rowsTop = adjustment_->get_value() - *top + static_cast<double>(shift_);
  const double margin = std::max(page / 2, 200.0);
  return View{rowsTop - margin, rowsTop + page + margin, rowsTop, rowsTop + page};
}

std::pair<std::size_t, std::size_t> LazyList::rangeOf(double top, double bottom) {
  const auto& off = offsets();
  const std::size_t count = rows_.count;
  if (count == 0) return {0, 0};
  const auto end = off.begin() + static_cast<std::ptrdiff_t>(count);
  // The first row whose bottom is below the top, and the first whose top is past the bottom.
  auto firstIt = std::upper_bound(off.begin(), end, static_cast<std::int64_t>(top));
  std::size_t first = firstIt == off.begin() ? 0 : static_cast<std::size_t>(firstIt - off.begin()) - 1;
  std::size_t last = static_cast<std::size_t>(
      std::lower_bound(off.begin(), end, static_cast<std::int64_t>(std::max(bottom, 0.0))) - off.begin());
  first = std::min(first, count - 1);
  last = std::min({std::max(last, first + 1), count, first + kMaxBuilt});
  return {first, last};
}

void LazyList::updateAfterFrame() {
  // Below the redraw's priority: the frame with the rows built so far is drawn first.
  updateOnIdle(afterFrame_, Glib::PRIORITY_DEFAULT_IDLE);
}

void LazyList::updateLater() { updateOnIdle(idle_, Glib::PRIORITY_HIGH_IDLE); }

void LazyList::updateOnIdle(sigc::connection& slot, int priority) {
  if (slot.connected()) return;
  auto weak = live_.weak();
  slot = Glib::signal_idle().connect(
      [this, weak] {
        if (weak) update();
        return false;
      },
      priority);
}

void LazyList::update() {
  if (updating_) return;
  idle_.disconnect();
  // A screen going away may have dropped what its rows show before its widgets go.
  for (GtkWidget* w = GTK_WIDGET(gobj()); w; w = gtk_widget_get_parent(w))
    if (gtk_widget_in_destruction(w)) return;
  if (rows_.count == 0) {
    if (!built_.empty() || !pool_.empty()) {
      dropFrom(0);
      queue_resize();
    }
    return;
  }
  if (!ready()) return;
  pending_ = false;
  updating_ = true;
  afterFrame_.disconnect();
  const gint64 start = g_get_monotonic_time();
  const std::size_t before = built_.size();
  bool changed = measuredWidth_ != width_;
  measureKinds();
  Gtk::Widget* focus = get_focus_child();
  for (int pass = 0; pass < 3; ++pass) {
    if (follow()) changed = true;
    const auto v = view();
    if (!v) break;
    const auto [first, last] = rangeOf(v->top, v->bottom);
    const auto [shownFirst, shownLast] = rangeOf(v->shownTop, v->shownBottom);
    std::vector<std::size_t> out;
    for (auto& [i, w] : built_)
      if ((i < first || i >= last) && w != focus) out.push_back(i);
    for (auto i : out) release(i);
    bool heights = false;
    // The rows on the screen first, then the margin below and above them while time allows.
    std::vector<std::size_t> order;
    for (std::size_t i = shownFirst; i < shownLast; ++i) order.push_back(i);
    for (std::size_t i = shownLast; i < last; ++i) order.push_back(i);
    for (std::size_t i = shownFirst; i-- > first;) order.push_back(i);
    for (std::size_t i : order) {
      if (Gtk::Widget* row = built(i)) {
        if (!row->get_child_visible()) {
          row->set_child_visible(true);  // measured ahead
          changed = true;
        }
        continue;
      }
      const bool onScreen = i >= shownFirst && i < shownLast;
      if (!onScreen && g_get_monotonic_time() - start > kMarginBudgetUs) {
        updateAfterFrame();
        continue;
      }
      const bool known = heights_[i] >= 0;
      Gtk::Widget* row = acquire(i);
      if (!row) continue;
      row->set_child_visible(true);
      changed = true;
      if (!known && offsetsDirty_) heights = true;
    }
    if (!out.empty()) changed = true;
    if (!heights) break;  // otherwise the rows moved: look again
  }
  updating_ = false;
  if (changed || resize_ || built_.size() != before) queue_resize();
  resize_ = false;
}

// ---- Size and layout ----

Gtk::SizeRequestMode LazyList::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void LazyList::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  for (auto& [i, w] : built_) {
    int min = 0, nat = 0;
    w->get_preferred_width(min, nat);
    minimum = std::max(minimum, min);
    natural = std::max(natural, nat);
  }
}

void LazyList::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void LazyList::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = static_cast<int>(const_cast<LazyList*>(this)->height());
}

void LazyList::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  // Measured at the allocated width; a new width is measured after the allocation that brings it.
  get_preferred_height_vfunc(minimum, natural);
}

void LazyList::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  const bool widthChanged = allocation.get_width() != width_;
  width_ = allocation.get_width();
  bool later = widthChanged;
  // A built row whose content changed its height moves the rows below it, and the list's height.
  for (auto& [i, w] : built_)
    if (measuredWidth_ == width_ && measure(i, *w)) later = resize_ = true;
  for (auto& [i, w] : built_) place(i, *w);
  // Rows that came into view by this layout (a header above that shrank, a taller window), or
  // that a busy update left for later.
  if (!later && rows_.count > 0) {
    if (const auto v = view()) {
      const auto [first, last] = rangeOf(v->top, v->bottom);
      for (std::size_t i = first; i < last && !later; ++i) {
        Gtk::Widget* row = built(i);
        if (!row || !row->get_child_visible()) later = true;
      }
    }
  }
  if (later) updateLater();
}

bool LazyList::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (divider_ && spacing_ > 0) {
    const auto& off = offsets();
    double x1, y1, x2, y2;
    cr->get_clip_extents(x1, y1, x2, y2);
    cairo_t* c = cr->cobj();
    divider_->setSource(c);
    const int w = get_allocated_width();
    // Between built rows only: that is all that can be in view.
    for (auto& [i, row] : built_) {
      if (i == 0) continue;
      const std::int64_t top = off[i] - shift_;
      if (top < spacing_ || top > height()) continue;  // a row waiting past the list's edge
      const double y = static_cast<double>(top - spacing_);
      if (y + spacing_ < y1 || y > y2) continue;
      cairo_rectangle(c, 0, y, w, spacing_);
    }
    cairo_fill(c);
  }
  return Gtk::Container::on_draw(cr);
}

// ---- Keyboard ----

bool LazyList::on_focus(Gtk::DirectionType direction) {
  const std::size_t count = rows_.count;
  if (count == 0) return false;
  const bool forward = direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_DOWN;
  const bool across = forward || direction == Gtk::DIR_TAB_BACKWARD || direction == Gtk::DIR_UP;
  std::optional<std::size_t> from;
  if (Gtk::Widget* child = get_focus_child()) {
    from = indexOf(*child);
    if (child->child_focus(direction)) {
      if (from) scrollTo(*from);
      return true;
    }
    if (!across) return false;
  } else if (!across) {
    return false;
  }
  std::size_t i = 0;
  if (from) {
    if (!forward && *from == 0) return false;
    i = forward ? *from + 1 : *from - 1;
  } else {
    i = forward ? 0 : count - 1;
  }
  // Rows without a control of their own are passed over: unbuilt where the list knows them.
  for (; i < count; i = forward ? i + 1 : i - 1) {
    if (!rows_.focusable || rows_.focusable(i)) {
      Gtk::Widget* row = scrollTo(i);
      if (row && row->child_focus(direction)) return true;
    }
    if (!forward && i == 0) break;
  }
  return false;
}

void LazyList::on_set_focus_child(Gtk::Widget* child) {
  Gtk::Container::on_set_focus_child(child);
  // The scrolled window brings the focused control into view next, by its place in the list: far
  // from the view of a tall list that would read as a jump of the bar, to other rows. In view, it
  // is a step.
  if (!child || updating_ || excess() == 0) return;
  if (auto index = indexOf(*child)) scrollTo(*index);
}

Gtk::Widget* LazyList::scrollTo(std::size_t index) {
  if (index >= rows_.count) return nullptr;
  if (!built(index) && !ready()) return nullptr;
  if (adjustment_) {
    if (const auto top = topInContent()) {
      // In the rows' offsets: the view's top, and the row.
      const double start = static_cast<double>(offsets()[index]), end = start + rowHeight(index);
      const double value = adjustment_->get_value() - *top + static_cast<double>(shift_);
      const double page = adjustment_->get_page_size();
      double next = value;
      if (end - start >= page || start < value)
        next = start;
      else if (end > value + page)
        next = end - page;
      if (next != value) moveTo(next, *top);  // builds the rows now in view
    }
  }
  Gtk::Widget* row = built(index);
  if (!row) {
    row = acquire(index);
    if (row) {
      row->set_child_visible(true);
      queue_resize();
    }
  }
  // Placed now, not at the next layout: a row taking the focus scrolls the viewport to where it
  // stands, and a row not yet placed stands at the top.
  if (row && width_ > 0) place(index, *row);
  return row;
}

void LazyList::place(std::size_t index, Gtk::Widget& row) {
  const Gtk::Allocation own = get_allocation();
  int minW = 0, natW = 0;
  row.get_preferred_width(minW, natW);  // GTK wants a width asked before it allocates one
  const int h = rowHeight(index);
  // A row far from the view of a tall list (the focused one, kept built) waits just past the list's
  // edge: never in view (there the shift is nothing or all), and at no place beyond cairo's bound.
  const auto y = std::clamp<std::int64_t>(offsets()[index] - shift_, -h, height());
  Gtk::Allocation a(own.get_x(), own.get_y() + static_cast<int>(y), own.get_width(), h);
  row.size_allocate(a);
}

// ---- Children ----

void LazyList::on_add(Gtk::Widget*) { g_warning("LazyList makes its own rows: add() is not for it"); }

void LazyList::on_remove(Gtk::Widget* child) {
  bool found = false;
  if (auto it = indexOf_.find(child); it != indexOf_.end()) {
    built_.erase(it->second);
    indexOf_.erase(it);
    found = true;
  }
  for (auto& [k, ws] : pool_) {
    auto it = std::find(ws.begin(), ws.end(), child);
    if (it != ws.end()) {
      ws.erase(it);
      found = true;
    }
  }
  if (!found) return;
  child->unparent();
  queue_resize();
}

void LazyList::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // The callback may remove the child (destruction): walk a copy.
  std::vector<Gtk::Widget*> children;
  for (auto& [i, w] : built_) children.push_back(w);
  for (auto& [k, ws] : pool_) children.insert(children.end(), ws.begin(), ws.end());
  for (auto* w : children) callback(w->gobj(), data);
}

GType LazyList::child_type_vfunc() const { return G_TYPE_NONE; }

}  // namespace td::ui
