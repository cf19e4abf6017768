/*
 * Reports a start once the window is mapped and can then quit the application, both controlled by
 * environment variables. The entry point bundles its arguments in a Pending and either runs the
 * map handler at once or connects it to the window's map event. The handler writes the report
 * before it quits, so a run that asks for both still leaves its line.
 */
#include "launch_report.h"

#include "my_application.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <fcntl.h>
#include <unistd.h>

namespace {

// Carries the arguments of launch_report_window_shown to the map handler; the application pointer
// is borrowed, without a reference.
struct Pending {
  GApplication* application;
  gboolean shown_before;
};

// On X the icon the window carries for the window manager (the first of _NET_WM_ICON's sizes), so
// that one set in the toolkit alone does not count; elsewhere the toolkit's.
void window_icon_size(GtkWindow* window, int* width, int* height) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
#ifdef GDK_WINDOWING_X11
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    GdkAtom type = nullptr;
    int format = 0, length = 0;
    guchar* data = nullptr;
    // The request counts 4 bytes per 32-bit item, so 2 * 4 asks for width and height. GDK returns
    // each item as a long, so the length is 16 where a long has 8 bytes.
    if (gdk_property_get(gdk_window, gdk_atom_intern_static_string("_NET_WM_ICON"),
                         gdk_atom_intern_static_string("CARDINAL"), 0, 2 * 4, FALSE, &type, &format, &length, &data) &&
        format == 32 && length >= static_cast<int>(2 * sizeof(long))) {
      const long* size = reinterpret_cast<const long*>(data);
      *width = static_cast<int>(size[0]);
      *height = static_cast<int>(size[1]);
    }
    g_free(data);
    // Without a usable property the outputs keep the caller's values, which is why write_report
    // starts them at 0.
    return;
  }
#endif
  GdkPixbuf* icon = gtk_window_get_icon(window);
  GList* defaults = icon != nullptr ? nullptr : gtk_window_get_default_icon_list();
  if (defaults != nullptr) icon = GDK_PIXBUF(defaults->data);
  *width = icon != nullptr ? gdk_pixbuf_get_width(icon) : 0;
  *height = icon != nullptr ? gdk_pixbuf_get_height(icon) : 0;
  // Only the list is freed, as its pixbufs belong to GTK; a null list is fine here.
  g_list_free(defaults);
}

void write_report(GtkWindow* window, gboolean shown_before) {
  const char* path = g_getenv("TADARIMA_LAUNCHER_REPORT");
  if (path == nullptr || *path == '\0') return;
  GtkWidget* titlebar = gtk_window_get_titlebar(window);
  gboolean header_bar = titlebar != nullptr && GTK_IS_HEADER_BAR(titlebar);
  // With a header bar the title is set on the bar and not on the window, so it is read from there.
  const char* title = header_bar ? gtk_header_bar_get_title(GTK_HEADER_BAR(titlebar)) : gtk_window_get_title(window);
  int width = 0, height = 0;
  my_application_shown_size(window, &width, &height);
  int icon_width = 0, icon_height = 0;
  window_icon_size(window, &icon_width, &icon_height);
  g_autofree char* line = g_strdup_printf(
      "pid=%d title=%s size=%dx%d shown_before_first_frame=%d header_bar=%d icon=%dx%d\n", static_cast<int>(getpid()),
      title != nullptr ? title : "", width, height, shown_before ? 1 : 0, header_bar ? 1 : 0, icon_width, icon_height);
  // One append per line: starts running side by side share the file.
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t written = write(fd, line, strlen(line));
  (void)written;
  close(fd);
}

gboolean on_map_event(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  write_report(GTK_WINDOW(widget), pending->shown_before);
  if (g_strcmp0(g_getenv("TADARIMA_EXIT_AFTER_FIRST_FRAME"), "1") == 0) g_application_quit(pending->application);
  // Disconnecting makes the handler run once and lets its closure free the Pending. When called
  // directly, no handler matches and the caller frees it.
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_map_event), data);
  return FALSE;
}

}  // namespace

void launch_report_window_shown(GApplication* application, GtkWindow* window, gboolean shown_before) {
  const char* path = g_getenv("TADARIMA_LAUNCHER_REPORT");
  gboolean report = path != nullptr && *path != '\0';
  gboolean exit_after = g_strcmp0(g_getenv("TADARIMA_EXIT_AFTER_FIRST_FRAME"), "1") == 0;
  if (!report && !exit_after) return;
  auto* pending = g_new0(Pending, 1);
  pending->application = application;
  pending->shown_before = shown_before;
  // A window that is already mapped may send no further map event, so the handler runs now.
  if (gtk_widget_get_mapped(GTK_WIDGET(window))) {
    on_map_event(GTK_WIDGET(window), nullptr, pending);
    g_free(pending);
    return;
  }
  g_signal_connect_data(
      window, "map-event", G_CALLBACK(on_map_event), pending, [](gpointer data, GClosure*) { g_free(data); },
      GConnectFlags(0));
}
