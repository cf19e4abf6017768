#pragma once
// File chooser plug-in: opens one image file, or asks where to save one, in GTK's file chooser
// dialog fitted into the program's window.
#include "td_embed_view.h"

G_BEGIN_DECLS
void file_selector_plugin_register_with_registrar(TdEmbedPluginRegistrar* registrar);
G_END_DECLS
