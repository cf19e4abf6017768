/*
 * Keeps, in one GObject, the argument vector and library path that the view reads when it starts
 * the application: init fills in defaults, the setters replace them with copies, and the getters
 * lend out the project's own pointers.
 */
#include "td_embed_project.h"

#include <unistd.h>

#include "embed/host.h"
#include "embed/layout.h"

struct _TdEmbedProject {
  GObject parent_instance;
  char** arguments;
  char* app_library_path;
};

G_DEFINE_TYPE(TdEmbedProject, td_embed_project, G_TYPE_OBJECT)

static void td_embed_project_finalize(GObject* object) {
  TdEmbedProject* self = TD_EMBED_PROJECT(object);
  g_clear_pointer(&self->arguments, g_strfreev);
  g_clear_pointer(&self->app_library_path, g_free);
  G_OBJECT_CLASS(td_embed_project_parent_class)->finalize(object);
}

static void td_embed_project_class_init(TdEmbedProjectClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = td_embed_project_finalize;
}

static void td_embed_project_init(TdEmbedProject* self) {
  // A vector holding just the terminating NULL, so start_app_cb can walk it without a null check.
  self->arguments = g_new0(char*, 1);
  // Read once per project, at creation; an empty value counts as unset.
  const char* override_path = g_getenv("TADARIMA_APP_LIBRARY");
  self->app_library_path = override_path != nullptr && *override_path != '\0'
                               ? g_strdup(override_path)
                               : g_strdup(td::embed::appLibraryPath(td::embed::kAppLibraryName).c_str());
}

// The caller owns the returned reference; a view made from the project takes its own.
TdEmbedProject* td_embed_project_new(void) { return TD_EMBED_PROJECT(g_object_new(TD_EMBED_TYPE_PROJECT, nullptr)); }

void td_embed_project_set_entrypoint_arguments(TdEmbedProject* project, char** arguments) {
  g_return_if_fail(TD_EMBED_IS_PROJECT(project));
  g_strfreev(project->arguments);
  // NULL becomes an empty vector, as in init.
  project->arguments = arguments != nullptr ? g_strdupv(arguments) : g_new0(char*, 1);
}

char** td_embed_project_get_entrypoint_arguments(TdEmbedProject* project) {
  g_return_val_if_fail(TD_EMBED_IS_PROJECT(project), nullptr);
  return project->arguments;
}

void td_embed_project_set_app_library_path(TdEmbedProject* project, const char* path) {
  g_return_if_fail(TD_EMBED_IS_PROJECT(project));
  g_free(project->app_library_path);
  project->app_library_path = g_strdup(path);
}

const char* td_embed_project_get_app_library_path(TdEmbedProject* project) {
  g_return_val_if_fail(TD_EMBED_IS_PROJECT(project), nullptr);
  // Borrowed: valid until the path is set again or the project is finalized.
  return project->app_library_path;
}
