#include "ui/lazy_list.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "core/scheduler.h"

namespace td::ui {

struct LazyList::Hooks {
  static void layout(LazyList* list, int width, int height) { list->layout(width, height); }
  static void valueChanged(LazyList* list) { list->onValueChanged(); }
  static void focus(LazyList* list, GtkWidget* child) { list->focusChild(child); }
};

}  // namespace td::ui

namespace {

using td::ui::LazyList;

// The row container: a GtkContainer with a window of its own (which clips the rows) that is
// GtkScrollable, so the scrolled window hands it the adjustments, and that places each row where
// the list says, in its own coordinates. gtkmm cannot override an interface's properties, hence C.
struct RowChild {
  GtkWidget* widget;
  GdkRectangle rect;
};

struct TdRowView {
  GtkContainer parent;
  std::vector<RowChild>* children;
  GtkAdjustment* adjustments[2];  // horizontal, vertical
  gulong valueHandler;
  guint policies[2];
  LazyList* owner;
};

struct TdRowViewClass {
  GtkContainerClass parent_class;
};

enum { PROP_0, PROP_HADJUSTMENT, PROP_VADJUSTMENT, PROP_HSCROLL_POLICY, PROP_VSCROLL_POLICY };

G_DEFINE_TYPE_WITH_CODE(TdRowView, td_row_view, GTK_TYPE_CONTAINER, G_IMPLEMENT_INTERFACE(GTK_TYPE_SCROLLABLE, nullptr))

TdRowView* rowView(gpointer p) { return reinterpret_cast<TdRowView*>(p); }

void onAdjustmentValue(GtkAdjustment*, gpointer data) {
  TdRowView* self = rowView(data);
  if (self->owner) LazyList::Hooks::valueChanged(self->owner);
}

void setAdjustment(TdRowView* self, int axis, GtkAdjustment* adj) {
  if (!adj) adj = gtk_adjustment_new(0, 0, 0, 0, 0, 0);
  if (self->adjustments[axis] == adj) return;
  if (GtkAdjustment* old = self->adjustments[axis]) {
    if (axis == 1 && self->valueHandler) g_signal_handler_disconnect(old, self->valueHandler);
    g_object_unref(old);
  }
  self->adjustments[axis] = GTK_ADJUSTMENT(g_object_ref_sink(adj));
  if (axis == 1) self->valueHandler = g_signal_connect(adj, "value-changed", G_CALLBACK(onAdjustmentValue), self);
  gtk_widget_queue_resize(GTK_WIDGET(self));
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
  TdRowView* self = rowView(object);
  switch (id) {
    case PROP_HADJUSTMENT:
      setAdjustment(self, 0, GTK_ADJUSTMENT(g_value_get_object(value)));
      break;
    case PROP_VADJUSTMENT:
      setAdjustment(self, 1, GTK_ADJUSTMENT(g_value_get_object(value)));
      break;
    case PROP_HSCROLL_POLICY:
      self->policies[0] = g_value_get_enum(value);
      break;
    case PROP_VSCROLL_POLICY:
      self->policies[1] = g_value_get_enum(value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  TdRowView* self = rowView(object);
  switch (id) {
    case PROP_HADJUSTMENT:
      g_value_set_object(value, self->adjustments[0]);
      break;
    case PROP_VADJUSTMENT:
      g_value_set_object(value, self->adjustments[1]);
      break;
    case PROP_HSCROLL_POLICY:
      g_value_set_enum(value, self->policies[0]);
      break;
    case PROP_VSCROLL_POLICY:
      g_value_set_enum(value, self->policies[1]);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
}

void td_row_view_init(TdRowView* self) {
  gtk_widget_set_has_window(GTK_WIDGET(self), TRUE);
  self->children = new std::vector<RowChild>();
  self->adjustments[0] = self->adjustments[1] = nullptr;
  self->valueHandler = 0;
  self->policies[0] = self->policies[1] = GTK_SCROLL_MINIMUM;
  self->owner = nullptr;
}

void finalize(GObject* object) {
  TdRowView* self = rowView(object);
  for (int axis = 0; axis < 2; ++axis)
    if (GtkAdjustment* adj = self->adjustments[axis]) {
      if (axis == 1 && self->valueHandler) g_signal_handler_disconnect(adj, self->valueHandler);
      g_object_unref(adj);
    }
  delete self->children;
  G_OBJECT_CLASS(td_row_view_parent_class)->finalize(object);
}

void realize(GtkWidget* widget) {
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  gtk_widget_set_realized(widget, TRUE);
  GdkWindowAttr attr{};
  attr.window_type = GDK_WINDOW_CHILD;
  attr.x = a.x;
  attr.y = a.y;
  attr.width = a.width;
  attr.height = a.height;
  attr.wclass = GDK_INPUT_OUTPUT;
  attr.visual = gtk_widget_get_visual(widget);
  attr.event_mask = gtk_widget_get_events(widget) | GDK_EXPOSURE_MASK;
  GdkWindow* window =
      gdk_window_new(gtk_widget_get_parent_window(widget), &attr, GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
  gtk_widget_set_window(widget, window);
  gtk_widget_register_window(widget, window);
}

void sizeAllocate(GtkWidget* widget, GtkAllocation* a) {
  TdRowView* self = rowView(widget);
  gtk_widget_set_allocation(widget, a);
  if (gtk_widget_get_realized(widget)) gdk_window_move_resize(gtk_widget_get_window(widget), a->x, a->y, a->width, a->height);
  if (self->owner) LazyList::Hooks::layout(self->owner, a->width, a->height);
  const auto children = *self->children;  // a row's allocation may not change the list
  for (const auto& c : children) {
    GtkAllocation r = c.rect;
    gtk_widget_size_allocate(c.widget, &r);
  }
}

void preferredWidth(GtkWidget*, gint* minimum, gint* natural) { *minimum = *natural = 1; }
void preferredHeight(GtkWidget*, gint* minimum, gint* natural) { *minimum = *natural = 1; }

void add(GtkContainer* container, GtkWidget* child) {
  TdRowView* self = rowView(container);
  self->children->push_back({child, {0, 0, 1, 1}});
  gtk_widget_set_parent(child, GTK_WIDGET(container));
}

void remove(GtkContainer* container, GtkWidget* child) {
  TdRowView* self = rowView(container);
  auto& list = *self->children;
  auto it = std::find_if(list.begin(), list.end(), [&](const RowChild& c) { return c.widget == child; });
  if (it == list.end()) return;
  list.erase(it);
  gtk_widget_unparent(child);
}

void forall(GtkContainer* container, gboolean, GtkCallback callback, gpointer data) {
  TdRowView* self = rowView(container);
  std::vector<GtkWidget*> widgets;
  for (const auto& c : *self->children) widgets.push_back(c.widget);
  for (GtkWidget* w : widgets) callback(w, data);
}

void setFocusChild(GtkContainer* container, GtkWidget* child) {
  GTK_CONTAINER_CLASS(td_row_view_parent_class)->set_focus_child(container, child);
  TdRowView* self = rowView(container);
  if (child && self->owner) LazyList::Hooks::focus(self->owner, child);
}

void td_row_view_class_init(TdRowViewClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->set_property = setProperty;
  object->get_property = getProperty;
  object->finalize = finalize;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->realize = realize;
  widget->size_allocate = sizeAllocate;
  widget->get_preferred_width = preferredWidth;
  widget->get_preferred_height = preferredHeight;
  GtkContainerClass* container = GTK_CONTAINER_CLASS(klass);
  container->add = add;
  container->remove = remove;
  container->forall = forall;
  container->set_focus_child = setFocusChild;
  g_object_class_override_property(object, PROP_HADJUSTMENT, "hadjustment");
  g_object_class_override_property(object, PROP_VADJUSTMENT, "vadjustment");
  g_object_class_override_property(object, PROP_HSCROLL_POLICY, "hscroll-policy");
  g_object_class_override_property(object, PROP_VSCROLL_POLICY, "vscroll-policy");
}

RowChild* childEntry(GtkWidget* view, GtkWidget* widget) {
  for (auto& c : *rowView(view)->children)
    if (c.widget == widget) return &c;
  return nullptr;
}

bool animationsOn() {
  gboolean on = TRUE;
  g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &on, nullptr);
  return on;
}

}  // namespace

namespace td::ui {

LazyList::LazyList(int estimatedRowHeight, Builder build)
    : build_(std::move(build)), estimate_(std::max(1, estimatedRowHeight)) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  view_ = GTK_WIDGET(g_object_new(td_row_view_get_type(), nullptr));
  rowView(view_)->owner = this;
  gtk_container_add(GTK_CONTAINER(gobj()), view_);
  gtk_widget_show(view_);
}

LazyList::~LazyList() {
  *alive_ = false;
  if (tickId_) remove_tick_callback(tickId_);
  if (view_) rowView(view_)->owner = nullptr;
}

void LazyList::setCount(std::size_t count, std::size_t firstChanged) {
  firstChanged = std::min(firstChanged, count);
  std::vector<std::size_t> stale;
  for (const auto& [i, w] : built_)
    if (i >= firstChanged) stale.push_back(i);
  for (auto i : stale) drop(i);
  heights_.resize(count, estimate_);
  topsDirty_ = true;
  gtk_widget_queue_allocate(view_);
}

void LazyList::setPadding(int top, int bottom, int side) {
  padTop_ = top;
  padBottom_ = bottom;
  side_ = side;
  gtk_widget_queue_allocate(view_);
}

void LazyList::setMaxRowWidth(int width) {
  maxWidth_ = width;
  gtk_widget_queue_allocate(view_);
}

Gtk::Widget* LazyList::rowWidget(std::size_t index) const {
  auto it = built_.find(index);
  return it == built_.end() ? nullptr : it->second;
}

std::vector<std::size_t> LazyList::builtRows() const {
  std::vector<std::size_t> out;
  for (const auto& [i, w] : built_) out.push_back(i);
  return out;
}

void LazyList::recomputeTops() const {
  if (!topsDirty_ && tops_.size() == heights_.size() + 1) return;
  tops_.assign(heights_.size() + 1, 0);
  for (std::size_t i = 0; i < heights_.size(); ++i) tops_[i + 1] = tops_[i] + heights_[i];
  topsDirty_ = false;
}

long long LazyList::topOf(std::size_t index) const {
  recomputeTops();
  return padTop_ + tops_[std::min(index, heights_.size())];
}

void LazyList::drop(std::size_t index) {
  auto it = built_.find(index);
  if (it == built_.end()) return;
  GtkWidget* raw = it->second->gobj();
  built_.erase(it);
  // Removed now, destroyed on idle: the row may be the one whose handler is running.
  g_object_ref(raw);
  gtk_container_remove(GTK_CONTAINER(view_), raw);
  postIdle([raw] {
    gtk_widget_destroy(raw);
    g_object_unref(raw);
  });
}

void LazyList::measureAndBuild(int rowWidth, double& value, double page) {
  const std::size_t n = heights_.size();
  recomputeTops();
  // The row at the top of the view and how far into it the view starts: kept while heights change.
  std::size_t anchor = n;
  double into = 0;
  if (n > 0 && !stickToEnd_) {
    const auto bottom = std::upper_bound(tops_.begin() + 1, tops_.end(), static_cast<long long>(value) - padTop_);
    anchor = std::min<std::size_t>(static_cast<std::size_t>(bottom - (tops_.begin() + 1)), n - 1);
    into = value - topOf(anchor);
  }
  for (int pass = 0; pass < 4; ++pass) {
    bool changed = false;
    const double from = value - page, to = value + 2 * page;
    recomputeTops();
    auto first = std::upper_bound(tops_.begin() + 1, tops_.end(), static_cast<long long>(from) - padTop_);
    for (std::size_t i = static_cast<std::size_t>(first - (tops_.begin() + 1)); i < n && topOf(i) < to; ++i) {
      if (built_.count(i)) continue;
      Gtk::Widget* row = build_ ? build_(i) : nullptr;
      if (!row) continue;
      built_[i] = row;
      gtk_container_add(GTK_CONTAINER(view_), row->gobj());
      row->show_all();
    }
    for (const auto& [i, row] : built_) {
      int minimum = 0, natural = 0;
      row->get_preferred_height_for_width(rowWidth, minimum, natural);
      const int h = std::max({1, minimum, natural});
      if (h != heights_[i]) {
        heights_[i] = h;
        changed = true;
      }
    }
    if (!changed) break;
    topsDirty_ = true;
    if (anchor < n) value = topOf(anchor) + into;
  }
  std::vector<std::size_t> far;
  for (const auto& [i, row] : built_) {
    const double top = static_cast<double>(topOf(i));
    if (top + heights_[i] < value - 2 * page || top > value + 3 * page) far.push_back(i);
  }
  for (auto i : far) drop(i);
}

void LazyList::layout(int width, int height) {
  inLayout_ = true;
  const int avail = std::max(1, width - 2 * side_);
  const int rowWidth = maxWidth_ > 0 ? std::min(avail, maxWidth_) : avail;
  const int x = (width - rowWidth) / 2;
  rowWidth_ = rowWidth;
  GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view_));
  double value = adj ? gtk_adjustment_get_value(adj) : 0;
  const double page = std::max(1, height);
  measureAndBuild(rowWidth, value, page);
  recomputeTops();
  const double total = static_cast<double>(padTop_ + tops_.back() + padBottom_);
  const double upper = std::max(total, page);
  if (stickToEnd_ && !tickId_) value = upper - page;
  value = std::clamp(value, 0.0, upper - page);
  if (adj) gtk_adjustment_configure(adj, value, 0, upper, 48, page * 0.9, page);
  for (const auto& [i, row] : built_)
    if (RowChild* c = childEntry(view_, row->gobj()))
      c->rect = {x, static_cast<int>(topOf(i) - std::llround(value)), rowWidth, heights_[i]};
  inLayout_ = false;
  if (!laidOutPending_) {
    laidOutPending_ = true;
    postIdle([this, alive = alive_] {
      if (!*alive) return;
      laidOutPending_ = false;
      laidOut_.emit();
    });
  }
}

void LazyList::onValueChanged() {
  if (inLayout_) return;
  // A scroll of the user's own ends the hold on the end.
  if (!tickId_ && !settingValue_) stickToEnd_ = false;
  gtk_widget_queue_allocate(view_);
}

bool LazyList::withinOfEnd(double px) const {
  GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view_));
  if (!adj) return true;
  return gtk_adjustment_get_value(adj) + gtk_adjustment_get_page_size(adj) >= gtk_adjustment_get_upper(adj) - px;
}

void LazyList::scrollToEnd(std::chrono::milliseconds duration) {
  stickToEnd_ = true;
  GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view_));
  if (duration.count() <= 0 || !animationsOn() || !get_mapped() || !adj) {
    if (tickId_) remove_tick_callback(tickId_);
    tickId_ = 0;
    gtk_widget_queue_allocate(view_);
    return;
  }
  tickFrom_ = gtk_adjustment_get_value(adj);
  tickLength_ = duration;
  tickStart_ = 0;
  if (!tickId_) tickId_ = add_tick_callback(sigc::mem_fun(*this, &LazyList::tick));
}

bool LazyList::tick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view_));
  const gint64 now = clock->get_frame_time();
  if (!tickStart_) tickStart_ = now;
  const double t = std::min(1.0, (now - tickStart_) / (1000.0 * static_cast<double>(tickLength_.count())));
  const double eased = 1 - std::pow(1 - t, 3);
  const bool done = t >= 1 || !adj || !stickToEnd_;
  if (adj && stickToEnd_) {
    const double target = gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj);
    settingValue_ = true;
    gtk_adjustment_set_value(adj, tickFrom_ + (target - tickFrom_) * eased);
    settingValue_ = false;
  }
  if (done) {
    tickId_ = 0;
    gtk_widget_queue_allocate(view_);
    return false;
  }
  return true;
}

void LazyList::focusChild(GtkWidget* child) {
  for (const auto& [i, row] : built_) {
    if (row->gobj() != child) continue;
    GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view_));
    if (!adj) return;
    const double value = gtk_adjustment_get_value(adj), page = gtk_adjustment_get_page_size(adj);
    const double top = static_cast<double>(topOf(i)), bottom = top + heights_[i];
    if (top < value)
      gtk_adjustment_set_value(adj, top);
    else if (bottom > value + page)
      gtk_adjustment_set_value(adj, bottom - page);
    return;
  }
}

}  // namespace td::ui
