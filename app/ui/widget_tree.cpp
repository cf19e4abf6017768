/*
 * Defers the destruction of removed children, and climbs widget parents to place a tap.
 */
#include "ui/widget_tree.h"

#include <gtk/gtk.h>

#include "core/scheduler.h"

namespace td::ui {

void clearLater(Gtk::Container& box) {
  for (auto* child : box.get_children()) {
    GtkWidget* raw = child->gobj();
    // Keeps the child alive after remove() drops the box's reference, until the idle callback
    // releases it.
    g_object_ref(raw);
    box.remove(*child);
    postIdle([raw] {
      gtk_widget_destroy(raw);
      g_object_unref(raw);
    });
  }
}

bool onButtonWithin(const GdkEventButton* event, Gtk::Widget& card) {
  GtkWidget* top = card.gobj();
  // The card itself is not tested, even if it is a button.
  for (GtkWidget* w = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(const_cast<GdkEventButton*>(event)));
       w && w != top; w = gtk_widget_get_parent(w))
    if (GTK_IS_BUTTON(w)) return true;
  return false;
}

}  // namespace td::ui
