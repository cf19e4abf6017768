#include "my_application.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "embed/layout.h"
#include "generated_plugin_registrant.h"
#include "launch_report.h"
#include "td_embed_view.h"

namespace {
constexpr const char* kWindowTitle = "tadarima_capture";
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr const char* kBackgroundColor = "#000000";
// What a window manager's own title bar and frame take, which is not known before the window is
// mapped (most draw 20 to 40 pixels).
constexpr int kWindowManagerFrame = 40;
// Below this the screens are no longer laid out for.
constexpr int kSmallestWidth = 360;
constexpr int kSmallestHeight = 360;
}  // namespace

struct _MyApplication {
  GtkApplication parent_instance;
  char** entrypoint_arguments;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

gboolean my_application_use_header_bar(gboolean is_x11_screen, const char* window_manager_name) {
  if (!is_x11_screen) return TRUE;
  return g_strcmp0(window_manager_name, "GNOME Shell") == 0;
}

void my_application_fit_size(const GdkRectangle* work_area, int frame_height, int* width, int* height) {
  *width = MAX(kSmallestWidth, MIN(kDefaultWidth, work_area->width));
  *height = MAX(kSmallestHeight, MIN(kDefaultHeight, work_area->height - frame_height));
}

// The work area of the monitor the window is likely to open on: the primary one.
static GdkRectangle work_area_of(GtkWindow* window) {
  GdkRectangle area{0, 0, kDefaultWidth, kDefaultHeight};
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

void my_application_shown_size(GtkWindow* window, int* width, int* height) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  *width = gdk_window != nullptr ? gdk_window_get_width(gdk_window) : 0;
  *height = gdk_window != nullptr ? gdk_window_get_height(gdk_window) : 0;
  GdkAtom type = nullptr;
  int format = 0, length = 0;
  guchar* extents = nullptr;
  if (gdk_window != nullptr &&
      gdk_property_get(gdk_window, gdk_atom_intern_static_string("_GTK_FRAME_EXTENTS"),
                       gdk_atom_intern_static_string("CARDINAL"), 0, 4 * sizeof(long), FALSE, &type, &format, &length,
                       &extents) &&
      format == 32 && length == static_cast<int>(4 * sizeof(long))) {
    const long* e = reinterpret_cast<const long*>(extents);
    *width -= static_cast<int>(e[0] + e[1]);
    *height -= static_cast<int>(e[2] + e[3]);
  }
  g_free(extents);
}

// Once realized, the window's size is known with what its own decorations add (the header bar, and
// without a compositor a visible edge to resize by): what of it would pass the work area comes off.
static void fit_realized(GtkWindow* window, const GdkRectangle* work_area, int frame_height, int width, int height) {
  int shown_width = 0, shown_height = 0;
  my_application_shown_size(window, &shown_width, &shown_height);
  if (shown_width == 0) return;
  const int over_width = shown_width - work_area->width;
  const int over_height = shown_height + frame_height - work_area->height;
  if (over_width <= 0 && over_height <= 0) return;
  width = MAX(kSmallestWidth, width - MAX(0, over_width));
  height = MAX(kSmallestHeight, height - MAX(0, over_height));
  gtk_window_set_default_size(window, width, height);
  gtk_window_resize(window, width, height);
  // A window realized before it is shown keeps the size its X window was made with unless that
  // is resized too.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  gdk_window_resize(gdk_window, gdk_window_get_width(gdk_window) - MAX(0, over_width),
                    gdk_window_get_height(gdk_window) - MAX(0, over_height));
}

// The windows' icon: assets/icon/tadarima.png of the program's data (beside it in the build's bin
// folder and an AppImage, under share/tadarima when installed); without the file, the icon theme's
// "tadarima" (the .desktop file's Icon).
// The window given, realized without one (a default set later reaches only windows realized
// after it), takes it too.
static void set_default_icon(GtkWindow* window) {
  const std::string data = td::embed::dataFolder();
  if (!data.empty()) {
    g_autofree char* path = g_build_filename(data.c_str(), "assets", "icon", "tadarima.png", nullptr);
    if (gtk_window_set_default_icon_from_file(path, nullptr)) {
      GList* icons = gtk_window_get_default_icon_list();
      gtk_window_set_icon_list(window, icons);
      g_list_free(icons);
      return;
    }
  }
  gtk_window_set_default_icon_name("tadarima");
  gtk_window_set_icon_name(window, "tadarima");
}

// Decoding the icon and handing its 256 x 256 pixels to the X server (the window's icon property
// and a pixmap) took some ten milliseconds before the first frame: the window gets it once that
// frame is on the screen, and the report waits for it.
struct FirstDraw {
  GApplication* application;
  GtkWindow* window;
  gboolean shown_before;
};

static gboolean icon_after_frame_cb(gpointer data) {
  auto* first = static_cast<FirstDraw*>(data);
  gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(first->window)));
  set_default_icon(first->window);
  launch_report_window_shown(first->application, first->window, first->shown_before);
  g_object_unref(first->window);
  g_free(first);
  return G_SOURCE_REMOVE;
}

static gboolean first_draw_cb(GtkWidget* window, cairo_t*, gpointer data) {
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(first_draw_cb), data);
  g_idle_add_full(G_PRIORITY_LOW, icon_after_frame_cb, data, nullptr);
  return FALSE;
}

// The window stays hidden until the application has drawn its first frame.
static void first_frame_cb(MyApplication* self, TdEmbedView* view) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  gboolean shown_before = gtk_widget_get_visible(window) || gtk_widget_get_mapped(window);
  auto* first = g_new0(FirstDraw, 1);
  *first = FirstDraw{G_APPLICATION(self), GTK_WINDOW(g_object_ref(window)), shown_before};
  g_signal_connect_after(window, "draw", G_CALLBACK(first_draw_cb), first);
  gtk_widget_show(window);
}

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  gboolean is_x11 = FALSE;
  const char* wm_name = nullptr;
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    is_x11 = TRUE;
    wm_name = gdk_x11_screen_get_window_manager_name(screen);
  }
#endif
  // The default size leaves room for the window manager's frame (none without a window manager),
  // which goes around the window; a header bar is in the window, measured once it is realized.
  int frame_height = 0;
  if (my_application_use_header_bar(is_x11, wm_name)) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, kWindowTitle);
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, kWindowTitle);
    if (wm_name != nullptr && g_strcmp0(wm_name, "unknown") != 0) frame_height = kWindowManagerFrame;
  }

  const GdkRectangle work_area = work_area_of(window);
  int width = kDefaultWidth, height = kDefaultHeight;
  my_application_fit_size(&work_area, frame_height, &width, &height);
  gtk_window_set_default_size(window, width, height);

  TdEmbedProject* project = td_embed_project_new();
  td_embed_project_set_entrypoint_arguments(project, self->entrypoint_arguments);

  TdEmbedView* view = td_embed_view_new(project);
  GdkRGBA background;
  gdk_rgba_parse(&background, kBackgroundColor);
  td_embed_view_set_background_color(view, &background);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_signal_connect_swapped(view, "first-frame", G_CALLBACK(first_frame_cb), self);
  gtk_widget_realize(GTK_WIDGET(view));
  fit_realized(window, &work_area, frame_height, width, height);

  fl_register_plugins(view);

  g_object_unref(project);
}

static gboolean my_application_local_command_line(GApplication* application, char*** arguments, int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // The program name stays with the launcher; the application gets what follows it.
  char** argv = *arguments;
  g_strfreev(self->entrypoint_arguments);
  self->entrypoint_arguments = g_strdupv(argv != nullptr && argv[0] != nullptr ? argv + 1 : argv);
  if (self->entrypoint_arguments == nullptr) self->entrypoint_arguments = g_new0(char*, 1);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }
  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

static void my_application_startup(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

static void my_application_shutdown(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->entrypoint_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication*) {}

MyApplication* my_application_new(void) {
  g_set_prgname(APPLICATION_ID);
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", APPLICATION_ID, "flags",
                                     G_APPLICATION_NON_UNIQUE, nullptr));
}

char** my_application_get_entrypoint_arguments(MyApplication* self) {
  g_return_val_if_fail(MY_IS_APPLICATION(self), nullptr);
  return self->entrypoint_arguments;
}
