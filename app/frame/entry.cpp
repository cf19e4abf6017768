// The exported entry point of the application library; the embedding calls it once the view is
// realised and the plug-ins are registered.
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include "core/host_access.h"
#include "core/task.h"
#include "embed/host.h"
#include "frame/main.h"

extern "C" __attribute__((visibility("default"))) int tadarima_app_main(td::embed::AppHost* host) {
  // GTK is initialised by the launcher; gtkmm's wrappers need their own set-up once.
  Gtk::Main::init_gtkmm_internals();
  td::setAppHost(host);
  td::spawn(td::main(), "[startup]");
  return 0;
}
