#pragma once
// The description of the application the view runs: which library to load and the arguments its
// entry point receives.
#include <glib-object.h>

G_BEGIN_DECLS

#define TD_EMBED_TYPE_PROJECT (td_embed_project_get_type())
G_DECLARE_FINAL_TYPE(TdEmbedProject, td_embed_project, TD_EMBED, PROJECT, GObject)

// The application library is lib/libtadarima_app.so beside the running executable, or
// lib/tadarima/libtadarima_app.so under the prefix it is installed in (embed/layout.h); the
// environment variable TADARIMA_APP_LIBRARY names another one (used by tests and when debugging).
TdEmbedProject* td_embed_project_new(void);

// Copies `arguments` (NULL-terminated, may be NULL for none).
void td_embed_project_set_entrypoint_arguments(TdEmbedProject* project, char** arguments);
// NULL-terminated, owned by the project; never NULL.
char** td_embed_project_get_entrypoint_arguments(TdEmbedProject* project);

void td_embed_project_set_app_library_path(TdEmbedProject* project, const char* path);
const char* td_embed_project_get_app_library_path(TdEmbedProject* project);

G_END_DECLS
