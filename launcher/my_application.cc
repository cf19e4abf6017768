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

// The window stays hidden until the application has drawn its first frame.
static void first_frame_cb(MyApplication* self, TdEmbedView* view) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  gboolean shown_before = gtk_widget_get_visible(window) || gtk_widget_get_mapped(window);
  gtk_widget_show(window);
  launch_report_window_shown(G_APPLICATION(self), GTK_WINDOW(window), shown_before);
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
  if (my_application_use_header_bar(is_x11, wm_name)) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, kWindowTitle);
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, kWindowTitle);
  }

  gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);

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

// The windows' icon: assets/icon/tadarima.png of the program's data (beside it in the build's bin
// folder and an AppImage, under share/tadarima when installed); without the file, the icon theme's
// "tadarima" (the .desktop file's Icon).
static void set_default_icon() {
  const std::string data = td::embed::dataFolder();
  if (!data.empty()) {
    g_autofree char* path = g_build_filename(data.c_str(), "assets", "icon", "tadarima.png", nullptr);
    if (gtk_window_set_default_icon_from_file(path, nullptr)) return;
  }
  gtk_window_set_default_icon_name("tadarima");
}

static void my_application_startup(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
  set_default_icon();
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
