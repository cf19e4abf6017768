#include "td_embed_project.h"

#include <dlfcn.h>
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

char* td_embed_default_app_library_path(void) {
  const char* override_path = g_getenv("TADARIMA_APP_LIBRARY");
  return override_path != nullptr && *override_path != '\0'
             ? g_strdup(override_path)
             : g_strdup(td::embed::appLibraryPath(td::embed::kAppLibraryName).c_str());
}

static void td_embed_project_init(TdEmbedProject* self) {
  self->arguments = g_new0(char*, 1);
  self->app_library_path = td_embed_default_app_library_path();
}

TdEmbedProject* td_embed_project_new(void) { return TD_EMBED_PROJECT(g_object_new(TD_EMBED_TYPE_PROJECT, nullptr)); }

void td_embed_project_set_entrypoint_arguments(TdEmbedProject* project, char** arguments) {
  g_return_if_fail(TD_EMBED_IS_PROJECT(project));
  g_strfreev(project->arguments);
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
  return project->app_library_path;
}

namespace {
GThread* preload_thread = nullptr;

gpointer preload(gpointer data) {
  g_autofree char* path = static_cast<char*>(data);
  // Not g_module_open: GModule holds its lock for the whole load, which would stall GTK's own
  // modules on the main thread. The flags are GModule's for G_MODULE_BIND_LAZY, so the view's open
  // later finds this same, finished load.
  dlopen(path, RTLD_LAZY | RTLD_GLOBAL);
  return nullptr;
}
}  // namespace

void td_embed_preload_app_library(void) {
  if (preload_thread != nullptr) return;
  preload_thread = g_thread_new("td-preload", preload, td_embed_default_app_library_path());
}

void td_embed_wait_for_preload(void) {
  if (preload_thread == nullptr) return;
  g_thread_join(preload_thread);
  preload_thread = nullptr;
}
