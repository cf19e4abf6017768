#pragma once
// URL launcher plug-in: opens addresses with the desktop's handler.
#include "td_embed_view.h"

G_BEGIN_DECLS
void url_launcher_plugin_register_with_registrar(TdEmbedPluginRegistrar* registrar);
G_END_DECLS
