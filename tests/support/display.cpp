/*
 * Starts GTK for a test program and takes over its event handler, so that keyboard focus is
 * decided inside the process. Incoming focus changes are dropped; when a toplevel window is
 * mapped, the previous holder is sent a made-up focus-out and the new one a focus-in. The current
 * holder is kept between events in one weak pointer. GTK has to be initialised before the handler
 * is installed.
 */
#include "support/display.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace td::test {

namespace {

GtkWidget* focused = nullptr;  // weak: the toplevel holding the keyboard

void sendFocus(GtkWidget* top, bool in) {
  GdkWindow* window = gtk_widget_get_window(top);
  if (!window) return;
  GdkEvent* e = gdk_event_new(GDK_FOCUS_CHANGE);
  // The event owns this reference; gdk_event_free drops it.
  e->focus_change.window = GDK_WINDOW(g_object_ref(window));
  e->focus_change.in = in;
  gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  // Goes straight to GTK, because onEvent would discard a focus change.
  gtk_main_do_event(e);
  gdk_event_free(e);
}

void focusTo(GtkWidget* top) {
  if (focused == top) return;
  if (focused) {
    sendFocus(focused, false);
    // Must come before the reassignment, or the old window's destruction would clear the new
    // holder.
    g_object_remove_weak_pointer(G_OBJECT(focused), reinterpret_cast<gpointer*>(&focused));
  }
  focused = top;
  g_object_add_weak_pointer(G_OBJECT(focused), reinterpret_cast<gpointer*>(&focused));
  sendFocus(top, true);
}

void onEvent(GdkEvent* event, gpointer) {
  // The server's (and GDK's from crossings): what other programs on the display do to the focus.
  if (event->type == GDK_FOCUS_CHANGE) return;
  gtk_main_do_event(event);
  if (event->type != GDK_MAP || gdk_window_get_window_type(event->any.window) != GDK_WINDOW_TOPLEVEL) return;
  gpointer owner = nullptr;
  gdk_window_get_user_data(event->any.window, &owner);
  if (owner && GTK_IS_WINDOW(owner) && gtk_window_get_window_type(GTK_WINDOW(owner)) == GTK_WINDOW_TOPLEVEL)
    focusTo(GTK_WIDGET(owner));
}

}  // namespace

void keepKeyboardFocusInProcess() {
  static const bool installed = [] {
    gdk_event_handler_set(onEvent, nullptr, nullptr);
    return true;
  }();
  (void)installed;
}

void startGtkOrExit() {
  static const bool started = gtk_init_check(nullptr, nullptr);
  if (started) {
    keepKeyboardFocusInProcess();
    return;
  }
  const char* display = std::getenv("DISPLAY");
  std::fprintf(stderr,
               "this test program needs a display and cannot open %s: run it under xvfb-run -a, as scripts/test does\n",
               display && *display ? display : "one (DISPLAY is not set)");
  std::exit(1);
}

}  // namespace td::test
