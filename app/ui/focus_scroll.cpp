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

gboolean drawPaneRing(GtkWidget* pane, cairo_t* cr, gpointer) {
  if (!gtk_widget_has_visible_focus(pane)) return FALSE;
  // Over the content, just inside the pane's edge, and beside its scroll bar (which is drawn over
  // the content too), never across it.
  int right = gtk_widget_get_allocated_width(pane), barX = 0, barY = 0;
  GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(pane));
  if (bar && gtk_widget_get_mapped(bar) && gtk_widget_translate_coordinates(bar, pane, 0, 0, &barX, &barY))
    right = std::clamp(barX, 8, right);
  gtk_render_focus(gtk_widget_get_style_context(pane), cr, 2, 2, right - 4, gtk_widget_get_allocated_height(pane) - 4);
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
  if (gtk_widget_is_focus(pane) && !g_object_get_data(G_OBJECT(pane), kRingDrawn)) {
    g_object_set_data(G_OBJECT(pane), kRingDrawn, GINT_TO_POINTER(1));
    gtk_style_context_add_class(gtk_widget_get_style_context(pane), "td-scroll-pane");  // the theme's ring
    g_signal_connect_after(pane, "draw", G_CALLBACK(drawPaneRing), nullptr);
    gtk_widget_queue_draw(pane);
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

BottomClearance::BottomClearance(Gtk::Widget& area, std::function<int()> covered)
    : area_(area), covered_(std::move(covered)) {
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

bool BottomClearance::clear(Gtk::Widget& focus) {
  if (&focus == &area_ || !focus.is_ancestor(area_) || !gtk_widget_is_drawable(focus.gobj())) return false;
  Gtk::ScrolledWindow* pane = nullptr;
  for (Gtk::Widget* w = focus.get_parent(); w && w != &area_ && !pane; w = w->get_parent())
    pane = dynamic_cast<Gtk::ScrolledWindow*>(w);
  if (!pane) return false;
  int x = 0, top = 0, paneTop = 0;
  if (!focus.translate_coordinates(area_, 0, 0, x, top) || !pane->translate_coordinates(area_, 0, 0, x, paneTop))
    return false;
  const int bottom = std::min(paneTop + pane->get_allocated_height(), area_.get_allocated_height() - covered_());
  const int height = focus.get_allocated_height();
  const int under = top + height - bottom;
  if (under <= 0 || height > bottom - paneTop) return false;
  auto adjustment = pane->get_vadjustment();
  const double value = std::min(adjustment->get_value() + under, adjustment->get_upper() - adjustment->get_page_size());
  if (value <= adjustment->get_value()) return false;
  adjustment->set_value(value);
  return true;
}

}  // namespace td::ui
