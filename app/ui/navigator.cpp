#include "ui/navigator.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "core/log.h"
#include "ui/keys.h"

namespace td::ui {

NavigatorKey navigatorKey;

namespace {
constexpr const char* kNavigatorData = "td-navigator";
constexpr const char* kWindowKeys = "td-navigator-window-keys";
constexpr const char* kFocusedRoute = "td-navigator-focused-route";
constexpr const char* kLastFocus = "td-last-focus";

// The top route that is not a snack bar, or -1.
std::ptrdiff_t topIndex(const Navigator& nav) {
  for (std::size_t i = nav.depth(); i-- > 0;)
    if (nav.kindAt(i) != RouteKind::snackBar) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// Presses the top page's back arrow, as the pointer does: a page without one has no way back.
bool goBack(Navigator& nav) {
  const auto index = topIndex(nav);
  if (index <= 0 || nav.kindAt(std::size_t(index)) != RouteKind::page) return false;
  return pressIfEnabled(markedButton(*nav.widgetAt(std::size_t(index)), KeyMark::back));
}

void freeWeakRef(gpointer p) {
  auto* r = static_cast<GWeakRef*>(p);
  g_weak_ref_clear(r);
  delete r;
}

// The focus of the window when another route covers `route`, kept on the route's widget: the
// control that opened the route above (a press gives a control the focus). Without one in the
// route, nothing is kept (not an older one).
void rememberFocus(Gtk::Widget& anchor, Gtk::Widget* route) {
  if (!route) return;
  auto* window = dynamic_cast<Gtk::Window*>(anchor.get_toplevel());
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  if (!focus || !focus->is_ancestor(*route)) {
    g_object_set_data(G_OBJECT(route->gobj()), kLastFocus, nullptr);
    return;
  }
  auto* ref = new GWeakRef;
  g_weak_ref_init(ref, focus->gobj());
  g_object_set_data_full(G_OBJECT(route->gobj()), kLastFocus, ref, freeWeakRef);
}

// On top: the keyboard returns where it was, else to the route's first text field, else to its
// first control (a route with nothing focused took no key at all).
void restoreFocus(Gtk::Widget& route) {
  if (auto* ref = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(route.gobj()), kLastFocus))) {
    auto* was = static_cast<GtkWidget*>(g_weak_ref_get(ref));
    g_object_set_data(G_OBJECT(route.gobj()), kLastFocus, nullptr);
    if (was) {
      const bool there = gtk_widget_get_mapped(was) && gtk_widget_is_ancestor(was, route.gobj());
      if (there) gtk_widget_grab_focus(was);
      g_object_unref(was);
      if (there) return;
    }
  }
  focusFirstControl(route);
}

// What the navigator listens to on its window, for as long as it is in that window.
struct WindowHooks {
  sigc::connection keys, back;
};
void freeHooks(gpointer p) {
  auto* h = static_cast<WindowHooks*>(p);
  h->keys.disconnect();
  h->back.disconnect();
  delete h;
}
}  // namespace

Navigator::Navigator(NavigatorKey* key) : key_(key) {
  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  stack_.set_transition_duration(0);
  stack_.set_homogeneous(false);
  stack_.set_hexpand(true);
  stack_.set_vexpand(true);
  overlay_.add(stack_);
  overlay_.show_all();
  g_object_set_data(G_OBJECT(overlay_.gobj()), kNavigatorData, this);
  overlay_.signal_key_press_event().connect(sigc::mem_fun(*this, &Navigator::onKey), false);
  // Tab stays inside a modal overlay: from its last control it comes round to its first.
  overlay_.signal_focus().connect(
      [this](Gtk::DirectionType dir) {
        const auto index = topIndex(*this);
        if (index < 0) return false;
        const RouteKind kind = kindAt(std::size_t(index));
        if (kind != RouteKind::dialog && kind != RouteKind::sheet) return false;
        Gtk::Widget& content = *widgetAt(std::size_t(index));
        if (content.child_focus(dir)) return true;
        if (auto* window = dynamic_cast<Gtk::Window*>(overlay_.get_toplevel())) window->unset_focus();
        content.child_focus(dir);
        return true;
      },
      false);
  // Keys that no focused widget took (there may be none) reach the window: it hands them on to us.
  overlay_.signal_hierarchy_changed().connect([this, alive = std::weak_ptr<bool>(alive_)](Gtk::Widget*) {
    g_object_set_data(G_OBJECT(overlay_.gobj()), kWindowKeys, nullptr);
    auto* window = dynamic_cast<Gtk::Window*>(overlay_.get_toplevel());
    if (!window) return;
    auto* hooks = new WindowHooks;
    hooks->keys = window->signal_key_press_event().connect(
        [this, alive](GdkEventKey* ev) {
          auto a = alive.lock();
          return a && *a && onKey(ev);
        },
        true);
    // The pointer's back button (8 under X11); presses beside any windowed widget go to the window.
    hooks->back = window->signal_button_press_event().connect([this, alive](GdkEventButton* ev) {
      auto a = alive.lock();
      return a && *a && ev->type == GDK_BUTTON_PRESS && ev->button == 8 && goBack(*this);
    });
    g_object_set_data_full(G_OBJECT(overlay_.gobj()), kWindowKeys, hooks, freeHooks);
  });
  if (key_) key_->current_ = this;
}

Navigator::~Navigator() {
  *alive_ = false;
  g_object_set_data(G_OBJECT(overlay_.gobj()), kWindowKeys, nullptr);
  if (key_ && key_->current_ == this) key_->current_ = nullptr;
  g_object_set_data(G_OBJECT(overlay_.gobj()), kNavigatorData, nullptr);
  // Waiters learn that their routes are gone; nothing is shown any more.
  std::vector<std::function<void(std::any)>> pending;
  while (!entries_.empty()) {
    Entry e = detach(entries_.size() - 1);
    pending.push_back(std::move(e.complete));
    if (e.frame) e.frame->remove();
  }
  for (auto& c : pending)
    if (c) c(std::any());
}

Navigator* Navigator::of(Gtk::Widget& w) {
  for (GtkWidget* p = w.gobj(); p; p = gtk_widget_get_parent(p)) {
    if (auto* nav = static_cast<Navigator*>(g_object_get_data(G_OBJECT(p), kNavigatorData))) return nav;
  }
  return nullptr;
}

void Navigator::pushEntry(RouteSpec spec, std::function<void(std::any)> complete, bool replace,
                          std::any replaceResult) {
  if (auto top = topIndex(*this); spec.kind != RouteKind::snackBar && top >= 0)
    rememberFocus(overlay_, widgetAt(std::size_t(top)));
  Entry e;
  e.id = nextId_++;
  e.kind = spec.kind;
  e.dismissible = spec.dismissible;
  e.complete = std::move(complete);
  e.widget = spec.builder ? spec.builder(*this) : nullptr;
  if (!e.widget) e.widget = std::make_unique<Gtk::EventBox>();
  e.widget->show();

  if (e.kind == RouteKind::page) {
    stack_.add(*e.widget);
  } else {
    e.frame = std::make_unique<Gtk::EventBox>();
    auto& frame = *e.frame;
    Gtk::Widget& content = *e.widget;
    frame.add(content);
    if (e.kind == RouteKind::snackBar) {
      frame.set_visible_window(false);
      frame.set_halign(Gtk::ALIGN_CENTER);
      frame.set_valign(Gtk::ALIGN_END);
      frame.set_margin_start(16);
      frame.set_margin_end(16);
      // Clear of the page's controls: above its primary button or bar at the bottom, and of any
      // button or field it would cover there (a toast hid the label of the button under it).
      int width = 0, natural = 0, height = 0;
      content.get_preferred_width(width, natural);
      width = std::max(width, std::min(natural, overlay_.get_allocated_width() - 32));
      content.get_preferred_height_for_width(width, height, natural);
      Gtk::Widget* page = visiblePage();
      frame.set_margin_bottom(page ? snackBarMargin(overlay_, *page, width, natural) : 24);
    } else {
      frame.get_style_context()->add_class("td-scrim");
      if (e.kind == RouteKind::sheet) {
        frame.get_style_context()->add_class("td-sheet-scrim");
        content.set_valign(Gtk::ALIGN_END);
        content.set_halign(Gtk::ALIGN_CENTER);
      } else {
        content.set_valign(Gtk::ALIGN_CENTER);
        content.set_halign(Gtk::ALIGN_CENTER);
      }
      frame.set_halign(Gtk::ALIGN_FILL);
      frame.set_valign(Gtk::ALIGN_FILL);
      frame.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
      RouteId id = e.id;
      // A press on the scrim itself (outside the content) dismisses; presses inside stay with it.
      frame.signal_button_press_event().connect(
          [this, id, &frame, &content](GdkEventButton* ev) {
            if (ev->window != frame.get_window()->gobj()) return true;
            auto a = content.get_allocation();
            bool inside = ev->x >= a.get_x() && ev->x < a.get_x() + a.get_width() && ev->y >= a.get_y() &&
                          ev->y < a.get_y() + a.get_height();
            if (inside) return true;
            auto top = topRouteIndex();
            if (top >= 0 && entries_[std::size_t(top)].id == id && entries_[std::size_t(top)].dismissible)
              popWith(std::any());
            return true;
          },
          false);
    }
    frame.show();
    overlay_.add_overlay(frame);
    if (e.kind == RouteKind::snackBar) {
      // A new snack bar takes the place of one still showing.
      for (std::size_t i = entries_.size(); i-- > 0;)
        if (entries_[i].kind == RouteKind::snackBar) remove(entries_[i].id);
      RouteId id = e.id;
      std::weak_ptr<bool> alive = alive_;
      e.timer = std::make_unique<Timer>(spec.duration, [this, id, alive] {
        if (auto a = alive.lock(); a && *a) remove(id);
      });
    }
  }

  entries_.push_back(std::move(e));
  if (replace && entries_.size() >= 2) {
    Entry old = detach(entries_.size() - 2);
    updateVisibility();
    auto c = std::move(old.complete);
    retire(std::move(old));
    if (c) c(std::move(replaceResult));
    return;
  }
  updateVisibility();
}

std::ptrdiff_t Navigator::topRouteIndex() const {
  for (std::size_t i = entries_.size(); i-- > 0;)
    if (entries_[i].kind != RouteKind::snackBar) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

bool Navigator::popWith(std::any result) {
  auto top = topRouteIndex();
  if (top <= 0) return false;
  Entry e = detach(static_cast<std::size_t>(top));
  updateVisibility();
  auto c = std::move(e.complete);
  retire(std::move(e));
  if (c) c(std::move(result));
  return true;
}

void Navigator::popUntilFirst() {
  while (entries_.size() > 1) remove(entries_.back().id);
}

bool Navigator::remove(RouteId id) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].id != id) continue;
    if (i == 0) return false;  // the first route stays
    Entry e = detach(i);
    updateVisibility();
    auto c = std::move(e.complete);
    retire(std::move(e));
    if (c) c(std::any());
    return true;
  }
  return false;
}

Navigator::Entry Navigator::detach(std::size_t index) {
  Entry e = std::move(entries_[index]);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  e.timer.reset();
  if (e.kind == RouteKind::page) {
    if (e.widget) stack_.remove(*e.widget);
  } else if (e.frame) {
    e.frame->hide();
    static_cast<Gtk::Container&>(overlay_).remove(*e.frame);
  }
  return e;
}

void Navigator::retire(Entry e) {
  auto held = std::make_shared<Entry>(std::move(e));
  postIdle([held] {
    if (held->frame) held->frame->remove();
    held->widget.reset();
    held->frame.reset();
  });
}

Gtk::Widget* Navigator::visiblePage() const {
  for (std::size_t i = entries_.size(); i-- > 0;)
    if (entries_[i].kind == RouteKind::page) return entries_[i].widget.get();
  return nullptr;
}

bool Navigator::isShown(RouteId id) const {
  std::ptrdiff_t topPage = -1;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].kind == RouteKind::page) topPage = static_cast<std::ptrdiff_t>(i);
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].id == id) return static_cast<std::ptrdiff_t>(i) >= topPage;
  return false;
}

void Navigator::updateVisibility() {
  std::ptrdiff_t topPage = -1;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].kind == RouteKind::page) topPage = static_cast<std::ptrdiff_t>(i);
  if (topPage >= 0) stack_.set_visible_child(*entries_[static_cast<std::size_t>(topPage)].widget);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto& e = entries_[i];
    if (e.frame) e.frame->set_visible(static_cast<std::ptrdiff_t>(i) > topPage);
  }
  // The content of a modal overlay takes the focus from the page below.
  if (!entries_.empty() && (entries_.back().kind == RouteKind::dialog || entries_.back().kind == RouteKind::sheet))
    entries_.back().widget->child_focus(Gtk::DIR_TAB_FORWARD);
  // A route that comes to the top gets the keyboard (snack bars coming and going change nothing).
  auto top = topRouteIndex();
  if (top < 0) return;
  const RouteId id = entries_[std::size_t(top)].id;
  auto* data = G_OBJECT(overlay_.gobj());
  if (GPOINTER_TO_SIZE(g_object_get_data(data, kFocusedRoute)) == id) return;
  g_object_set_data(data, kFocusedRoute, GSIZE_TO_POINTER(id));
  // On idle: the route is mapped by then, and its own handlers have run.
  postIdle([this, id, alive = std::weak_ptr<bool>(alive_)] {
    if (auto a = alive.lock(); !a || !*a) return;
    auto index = topRouteIndex();
    if (index >= 0 && entries_[std::size_t(index)].id == id) restoreFocus(*entries_[std::size_t(index)].widget);
  });
}

bool Navigator::onKey(GdkEventKey* ev) {
  const auto mods = ev->state & gtk_accelerator_get_default_mod_mask();
  if ((ev->keyval == GDK_KEY_Left || ev->keyval == GDK_KEY_KP_Left) && mods == GDK_MOD1_MASK) return goBack(*this);
  if (ev->keyval == GDK_KEY_Back) return goBack(*this);
  auto index = topRouteIndex();
  if (ev->keyval != GDK_KEY_Escape || mods != 0 || index < 0) return false;
  auto& top = entries_[static_cast<std::size_t>(index)];
  if (top.kind != RouteKind::dialog && top.kind != RouteKind::sheet) return false;
  // Escape is the overlay's cancel: pressed when it may be (not while busy), else a dismissal.
  if (Gtk::Button* cancel = markedButton(*top.widget, KeyMark::cancel)) {
    pressIfEnabled(cancel);
    return true;
  }
  if (top.dismissible) {
    popWith(std::any());
    return true;
  }
  return false;
}

}  // namespace td::ui
