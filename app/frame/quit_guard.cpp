/*
 * Handles the window's close request: it pops the pushed screens, then lets GTK destroy the window
 * at once if no final work is pending, or leaves that to a spawned task.
 */
#include "frame/quit_guard.h"

#include "core/final_work.h"
#include "core/task.h"
#include "ui/navigator.h"

namespace td {

namespace {

constexpr const char* kClosing = "td-closing";

Task<void> destroyWhenDone(GtkWidget* window) {
  auto done = finalWorkDone();
  co_await done;
  gtk_widget_destroy(window);
  g_object_unref(window);
}

gboolean onDelete(GtkWidget* window, GdkEvent*, gpointer) {
  // A repeated close is swallowed while the first one waits, so only one task destroys the window.
  if (g_object_get_data(G_OBJECT(window), kClosing)) return TRUE;
  // A reading screen taken off the navigator starts its final work at once.
  if (auto* nav = ui::navigatorKey.currentState()) nav->popUntilFirst();
  if (finalWorkPending() == 0) return FALSE;
  g_object_set_data(G_OBJECT(window), kClosing, GINT_TO_POINTER(1));
  gtk_widget_hide(window);
  // The extra reference keeps the window pointer valid over the wait; the task drops it after the
  // destroy.
  spawn(destroyWhenDone(GTK_WIDGET(g_object_ref(window))), "[quit]");
  return TRUE;
}

}  // namespace

void guardQuit(GtkWidget* window) {
  if (window) g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), nullptr);
}

}  // namespace td
