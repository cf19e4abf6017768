#pragma once
// The widget that hosts the application: it loads the application library named by its project once
// it is realised, shows the application's root widget over its background colour, keeps the
// plug-ins registered with it, and emits "first-frame" once the application's first content has
// been drawn (so the launcher can keep its window hidden until then).
#include <gtk/gtk.h>

#include "td_embed_project.h"

G_BEGIN_DECLS

#define TD_EMBED_TYPE_VIEW (td_embed_view_get_type())
G_DECLARE_FINAL_TYPE(TdEmbedView, td_embed_view, TD_EMBED, VIEW, GtkEventBox)

#define TD_EMBED_TYPE_PLUGIN_REGISTRAR (td_embed_plugin_registrar_get_type())
G_DECLARE_FINAL_TYPE(TdEmbedPluginRegistrar, td_embed_plugin_registrar, TD_EMBED, PLUGIN_REGISTRAR, GObject)

// Takes its own reference to `project`.
TdEmbedView* td_embed_view_new(TdEmbedProject* project);
void td_embed_view_set_background_color(TdEmbedView* view, const GdkRGBA* color);
TdEmbedProject* td_embed_view_get_project(TdEmbedView* view);

// Replaces the application's content (what AppHost::setRoot does).
void td_embed_view_set_root(TdEmbedView* view, GtkWidget* root);
GtkWidget* td_embed_view_get_root(TdEmbedView* view);
gboolean td_embed_view_get_first_frame_drawn(TdEmbedView* view);

// A new registrar (full reference) for the plug-in `name`.
TdEmbedPluginRegistrar* td_embed_view_get_registrar_for_plugin(TdEmbedView* view, const char* name);

// The view the registrar registers with (borrowed).
TdEmbedView* td_embed_plugin_registrar_get_view(TdEmbedPluginRegistrar* registrar);
const char* td_embed_plugin_registrar_get_name(TdEmbedPluginRegistrar* registrar);
// Registers `plugin` under the registrar's name; the view owns it from now on and releases it with
// `destroy` when the view is disposed or the name is registered again. `plugin` must be the pointer
// of the interface the application looks it up as (e.g. a td::embed::AudioRecorder*).
void td_embed_plugin_registrar_set_plugin(TdEmbedPluginRegistrar* registrar, gpointer plugin, GDestroyNotify destroy);

G_END_DECLS

#ifdef __cplusplus
#include "embed/host.h"
// The view's plug-in registry, as the application sees it.
td::embed::PluginRegistry* td_embed_view_get_plugins(TdEmbedView* view);
#endif
