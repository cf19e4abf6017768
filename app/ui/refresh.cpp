#include "ui/refresh.h"

#include <gdk/gdkkeysyms.h>

#include <memory>

#include "core/scheduler.h"
#include "ui/navigator.h"

namespace td::ui {

namespace {

// One binding of a scrolled window and its page; lives as long as the scrolled window.
struct PullBinding {
  GtkWidget* scroll = nullptr;  // weak
  GtkWidget* page = nullptr;    // weak
  GtkWidget* toplevel = nullptr;
  gulong keyHandler = 0;
  gulong hierarchyHandler = 0;
  // Smooth scrolling sends a stream of small steps: one refresh per gesture past the top.
  bool armed = true;
  std::function<void()> onRefresh;
  // False once the scrolled window is gone (and this binding with it).
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// Whether `page` is what the user looks at: shown, and in the top route of every navigator above it
// (no page, dialog or sheet over it; snack bars do not count).
bool pageOnTop(GtkWidget* page) {
  if (!gtk_widget_is_drawable(page)) return false;
  GtkWidget* w = page;
  bool inNavigator = false;
  while (w) {
    Navigator* nav = Navigator::of(*Glib::wrap(w));
    if (!nav) break;
    inNavigator = true;
    std::size_t i = nav->depth();
    while (i > 0 && nav->kindAt(i - 1) == RouteKind::snackBar) --i;
    if (i == 0) return false;
    Gtk::Widget* top = nav->widgetAt(i - 1);
    if (nav->kindAt(i - 1) != RouteKind::page || !top) return false;
    if (top->gobj() != w && !gtk_widget_is_ancestor(w, top->gobj())) return false;
    w = gtk_widget_get_parent(nav->widget().gobj());
  }
  return inNavigator;
}

void detachToplevel(PullBinding* b) {
  if (b->toplevel && b->keyHandler) g_signal_handler_disconnect(b->toplevel, b->keyHandler);
  if (b->toplevel) g_object_remove_weak_pointer(G_OBJECT(b->toplevel), reinterpret_cast<gpointer*>(&b->toplevel));
  b->toplevel = nullptr;
  b->keyHandler = 0;
}

gboolean onKey(GtkWidget*, GdkEventKey* e, gpointer data) {
  auto* b = static_cast<PullBinding*>(data);
  const guint mods = e->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
  if (e->keyval != GDK_KEY_F5 || mods != 0 || !b->page || !b->scroll) return FALSE;
  if (!pageOnTop(b->page)) return FALSE;
  auto refresh = b->onRefresh;  // the refresh may rebuild the page and free this binding
  if (refresh) refresh();
  return TRUE;
}

// The F5 handler sits on the page's window, since the key goes to whatever has the focus.
void attachToplevel(PullBinding* b) {
  detachToplevel(b);
  if (!b->page) return;
  GtkWidget* top = gtk_widget_get_toplevel(b->page);
  if (!gtk_widget_is_toplevel(top)) return;
  b->toplevel = top;
  g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&b->toplevel));
  b->keyHandler = g_signal_connect(top, "key-press-event", G_CALLBACK(onKey), b);
}

void onHierarchy(GtkWidget*, GtkWidget*, gpointer data) { attachToplevel(static_cast<PullBinding*>(data)); }

gboolean onScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
  auto* b = static_cast<PullBinding*>(data);
  if (!b->scroll) return FALSE;
  GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(b->scroll));
  const bool atTop = gtk_adjustment_get_value(adj) <= gtk_adjustment_get_lower(adj) + 0.5;
  bool pull = false;
  if (e->direction == GDK_SCROLL_UP) {
    pull = atTop;
  } else if (e->direction == GDK_SCROLL_SMOOTH) {
    if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(e)) || e->delta_y > 0) {
      b->armed = true;
    } else if (e->delta_y < 0 && atTop && b->armed) {
      b->armed = false;
      pull = true;
    }
  } else if (e->direction == GDK_SCROLL_DOWN) {
    b->armed = true;
  }
  if (pull && b->onRefresh) {
    // Once the scrolled window has had this event: a refresh that rebuilds the page destroys the
    // window, which would then go on handling the event without its adjustments.
    postIdle([b, alive = b->alive] {
      if (!*alive || !b->page) return;
      auto refresh = b->onRefresh;  // the refresh may free this binding
      if (refresh) refresh();
    });
  }
  return FALSE;  // the scrolled window still scrolls (and shows its overshoot)
}

void onScrollDestroyed(gpointer data, GObject*) {
  auto* b = static_cast<PullBinding*>(data);
  *b->alive = false;
  detachToplevel(b);
  if (b->page) {
    if (b->hierarchyHandler) g_signal_handler_disconnect(b->page, b->hierarchyHandler);
    g_object_remove_weak_pointer(G_OBJECT(b->page), reinterpret_cast<gpointer*>(&b->page));
  }
  delete b;
}

}  // namespace

void addPullToRefresh(Gtk::ScrolledWindow& scroll, Gtk::Widget& page, std::function<void()> onRefresh) {
  auto* b = new PullBinding();
  b->scroll = GTK_WIDGET(scroll.gobj());
  b->page = page.gobj();
  b->onRefresh = std::move(onRefresh);
  g_object_add_weak_pointer(G_OBJECT(b->page), reinterpret_cast<gpointer*>(&b->page));
  gtk_widget_add_events(b->scroll, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
  g_signal_connect(b->scroll, "scroll-event", G_CALLBACK(onScroll), b);
  b->hierarchyHandler = g_signal_connect(b->page, "hierarchy-changed", G_CALLBACK(onHierarchy), b);
  // The binding goes with the scrolled window (the page, when it goes first, clears its pointer).
  g_object_weak_ref(G_OBJECT(b->scroll), onScrollDestroyed, b);
  attachToplevel(b);
}

}  // namespace td::ui
