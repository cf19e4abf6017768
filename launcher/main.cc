#include "my_application.h"
#include "td_embed_project.h"

int main(int argc, char** argv) {
  // The application library loads while GTK starts and the application registers.
  td_embed_preload_app_library();
  g_autoptr(MyApplication) app = my_application_new();
  return g_application_run(G_APPLICATION(app), argc, argv);
}
