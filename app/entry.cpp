// The exported entry point of the application library; the embedding calls it once the view is
// realised and the plug-ins are registered. Until the app frame lands it shows a placeholder root
// screen.
#include <gtk/gtk.h>

#include "embed/host.h"

extern "C" __attribute__((visibility("default"))) int tadarima_app_main(td::embed::AppHost* host) {
  GtkWidget* root = gtk_event_box_new();
  gtk_widget_set_name(root, "tadarima-placeholder");
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "#tadarima-placeholder { background-color: #F5FBF4; color: #171D19; }", -1,
                                  nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(root), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  GtkWidget* label = gtk_label_new("Tadarima");
  gtk_container_add(GTK_CONTAINER(root), label);
  gtk_widget_show_all(root);
  host->setRoot(root);
  return 0;
}
