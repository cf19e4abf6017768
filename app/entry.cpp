// The exported entry point of the application library; the embedding calls it once the view is
// realised. Until the app frame lands it shows a placeholder root screen.
#include <gtk/gtk.h>

#include "embed/host.h"

extern "C" __attribute__((visibility("default"))) int tadarima_app_main(td::embed::AppHost* host) {
  GtkWidget* label = gtk_label_new("Tadarima");
  gtk_widget_show(label);
  host->setRoot(label);
  return 0;
}
