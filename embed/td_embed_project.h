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

// The library a new project names (newly allocated).
char* td_embed_default_app_library_path(void);

// Starts loading the default application library on a thread of its own, so that the dynamic
// loader's work (the library, gtkmm and what they link) overlaps GTK's start-up and the
// application's registration on the bus instead of following them. Only loads: nothing of the
// library runs but its static initialisers, and the view still opens it, waiting for this load if
// it is still under way. Once per process; the launcher calls it first thing.
void td_embed_preload_app_library(void);
// Waits for that load, if one was started (the view, before it opens the library).
void td_embed_wait_for_preload(void);

G_END_DECLS
