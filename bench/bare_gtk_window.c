// The peer of the start measurement (bench/start_vs_bare.sh): a plain GTK 3 window of the launcher's
// size, shown, and the process ended after its first frame is drawn.
#include <gtk/gtk.h>

static gboolean quit_cb(gpointer data) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static gboolean draw_cb(GtkWidget* widget, cairo_t* cr, gpointer data) {
  g_signal_handlers_disconnect_by_func(widget, (gpointer)draw_cb, data);
  g_idle_add(quit_cb, NULL);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare_gtk_window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  g_signal_connect(window, "draw", G_CALLBACK(draw_cb), NULL);
  gtk_widget_show(window);
  gtk_main();
  return 0;
}
