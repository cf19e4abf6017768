#include "ui/focus_scroll.h"

#include <gtk/gtk.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace td::ui {

namespace {

constexpr const char* kRingDrawn = "td-pane-ring";

bool hasSomethingToScroll(GtkScrolledWindow* pane) {
  for (GtkAdjustment* a : {gtk_scrolled_window_get_vadjustment(pane), gtk_scrolled_window_get_hadjustment(pane)})
    if (a && gtk_adjustment_get_upper(a) - gtk_adjustment_get_lower(a) > gtk_adjustment_get_page_size(a) + 0.5)
      return true;
  return false;
}

// Drawn by the pane's parent after its children: 2 px around the pane (its content often runs to
// its edges), or just inside the pane's edge on a side where the parent has no room, and then never
// across its scroll bar (drawn over the content too).
gboolean drawPaneRing(GtkWidget* parent, cairo_t* cr, gpointer data) {
  auto* pane = static_cast<GtkWidget*>(data);
  if (gtk_widget_get_parent(pane) != parent || !gtk_widget_has_visible_focus(pane)) return FALSE;
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(pane, parent, 0, 0, &x, &y)) return FALSE;
  const int w = gtk_widget_get_allocated_width(pane), h = gtk_widget_get_allocated_height(pane);
  const int pw = gtk_widget_get_allocated_width(parent), ph = gtk_widget_get_allocated_height(parent);
  // The ring (the theme's, 2 px) stands around this box.
  const int left = std::max(x - 2, 2), top = std::max(y - 2, 2), bottom = std::min(y + h + 2, ph - 2);
  int right = std::min(x + w + 2, pw - 2);
  int barX = 0, barY = 0;
  GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(pane));
  if (right < x + w && bar && gtk_widget_get_mapped(bar) &&
      gtk_widget_translate_coordinates(bar, pane, 0, 0, &barX, &barY))
    right = std::min(right, x + barX - 2);
  if (right - left < 8 || bottom - top < 8) return FALSE;
  gtk_render_focus(gtk_widget_get_style_context(pane), cr, left, top, right - left, bottom - top);
  return FALSE;
}

gboolean redrawAround(GtkWidget* pane, GdkEvent*, gpointer) {
  if (GtkWidget* parent = gtk_widget_get_parent(pane)) gtk_widget_queue_draw(parent);
  return FALSE;
}

// The class handler of "focus" for every scrolled window.
gboolean paneFocus(GtkWidget* pane, GtkDirectionType direction) {
  // GTK's own: the children first; the pane itself only when none took the keyboard. With nothing
  // to scroll the pane is no stop.
  const bool wouldTakeItself = gtk_widget_get_can_focus(pane) && !gtk_widget_is_focus(pane) &&
                               !gtk_container_get_focus_child(GTK_CONTAINER(pane));
  const bool passOver = wouldTakeItself && !hasSomethingToScroll(GTK_SCROLLED_WINDOW(pane));
  if (passOver) gtk_widget_set_can_focus(pane, FALSE);
  gboolean taken = FALSE;
  g_signal_chain_from_overridden_handler(pane, direction, &taken);
  if (passOver) gtk_widget_set_can_focus(pane, TRUE);
  GtkWidget* parent = gtk_widget_get_parent(pane);
  if (gtk_widget_is_focus(pane) && parent && g_object_get_data(G_OBJECT(pane), kRingDrawn) != parent) {
    g_object_set_data(G_OBJECT(pane), kRingDrawn, parent);
    gtk_style_context_add_class(gtk_widget_get_style_context(pane), "td-scroll-pane");  // the theme's ring
    g_signal_connect_object(parent, "draw", G_CALLBACK(drawPaneRing), pane, G_CONNECT_AFTER);
    g_signal_connect(pane, "focus-in-event", G_CALLBACK(redrawAround), nullptr);
    g_signal_connect(pane, "focus-out-event", G_CALLBACK(redrawAround), nullptr);
    gtk_widget_queue_draw(parent);
  }
  return taken;
}

}  // namespace

void scrollPanesShowTheirFocus() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_signal_override_class_handler("focus", GTK_TYPE_SCROLLED_WINDOW, G_CALLBACK(paneFocus));
}

BottomClearance::BottomClearance(Gtk::Widget& area, int covered) : area_(area), covered_(covered) {
  hierarchy_ = area_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { watchWindow(); });
  watchWindow();
}

BottomClearance::~BottomClearance() {
  hierarchy_.disconnect();
  setFocus_.disconnect();
}

void BottomClearance::watchWindow() {
  setFocus_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(area_.get_toplevel());
  if (!window) return;
  // After GTK's own handling: the scrolled window has brought the control into its view by then.
  setFocus_ = window->signal_set_focus().connect(
      [this](Gtk::Widget* focus) {
        if (focus) clear(*focus);
      },
      true);
}

void BottomClearance::clear(Gtk::Widget& focus) {
  if (&focus == &area_ || !focus.is_ancestor(area_) || !gtk_widget_is_drawable(focus.gobj())) return;
  Gtk::ScrolledWindow* pane = nullptr;
  for (Gtk::Widget* w = focus.get_parent(); w && w != &area_ && !pane; w = w->get_parent())
    pane = dynamic_cast<Gtk::ScrolledWindow*>(w);
  if (!pane) return;
  int x = 0, top = 0, paneTop = 0;
  if (!focus.translate_coordinates(area_, 0, 0, x, top) || !pane->translate_coordinates(area_, 0, 0, x, paneTop))
    return;
  const int bottom = std::min(paneTop + pane->get_allocated_height(), area_.get_allocated_height() - covered_);
  const int height = focus.get_allocated_height();
  const int under = top + height - bottom;
  if (under <= 0 || height > bottom - paneTop) return;
  auto adjustment = pane->get_vadjustment();
  const double value = std::min(adjustment->get_value() + under, adjustment->get_upper() - adjustment->get_page_size());
  if (value > adjustment->get_value()) adjustment->set_value(value);
}

}  // namespace td::ui
