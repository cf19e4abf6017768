#include "ui/navigator.h"

#include <gdk/gdkkeysyms.h>

#include "core/log.h"

namespace td::ui {

NavigatorKey navigatorKey;

namespace {
constexpr const char* kNavigatorData = "td-navigator";
}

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
  if (key_) key_->current_ = this;
}

Navigator::~Navigator() {
  *alive_ = false;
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
      frame.set_margin_bottom(24);
      frame.set_margin_start(16);
      frame.set_margin_end(16);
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
}

bool Navigator::onKey(GdkEventKey* ev) {
  auto index = topRouteIndex();
  if (ev->keyval != GDK_KEY_Escape || index < 0) return false;
  auto& top = entries_[static_cast<std::size_t>(index)];
  if ((top.kind == RouteKind::dialog || top.kind == RouteKind::sheet) && top.dismissible) {
    popWith(std::any());
    return true;
  }
  return false;
}

}  // namespace td::ui
