/*
 * Gives the view its four native plug-ins. Each one gets a registrar of its own, created under the
 * plug-in's name constant, and its register function stores the implementation through that
 * registrar. The view must already exist, and the registrars are needed only during this call.
 */
#include "generated_plugin_registrant.h"

#include "file_selector_plugin.h"
#include "gtk_plugin.h"
#include "record_linux_plugin.h"
#include "url_launcher_plugin.h"

void fl_register_plugins(TdEmbedView* registry) {
  TdEmbedPluginRegistrar* file_selector_registrar =
      td_embed_view_get_registrar_for_plugin(registry, td::embed::kFileChooserPlugin);
  file_selector_plugin_register_with_registrar(file_selector_registrar);
  TdEmbedPluginRegistrar* gtk_registrar = td_embed_view_get_registrar_for_plugin(registry,
                                                                                 td::embed::kGtkIntegrationPlugin);
  gtk_plugin_register_with_registrar(gtk_registrar);
  TdEmbedPluginRegistrar* record_linux_registrar =
      td_embed_view_get_registrar_for_plugin(registry, td::embed::kAudioRecorderPlugin);
  record_linux_plugin_register_with_registrar(record_linux_registrar);
  TdEmbedPluginRegistrar* url_launcher_registrar =
      td_embed_view_get_registrar_for_plugin(registry, td::embed::kUrlLauncherPlugin);
  url_launcher_plugin_register_with_registrar(url_launcher_registrar);

  // These are full references owned here. Dropping them leaves the plug-ins in place, since the
  // view owns those.
  g_object_unref(url_launcher_registrar);
  g_object_unref(record_linux_registrar);
  g_object_unref(gtk_registrar);
  g_object_unref(file_selector_registrar);
}
