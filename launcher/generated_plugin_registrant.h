#pragma once
#include "td_embed_view.h"

G_BEGIN_DECLS

// Registers the native plug-ins with the view.
void fl_register_plugins(TdEmbedView* registry);

G_END_DECLS
