#include "td_embed_view.h"

#include <dlfcn.h>
#include <gmodule.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "embed/host.h"

namespace {

class PluginTable final : public td::embed::PluginRegistry {
public:
  ~PluginTable() override { clear(); }

  void* lookup(const std::string& name) override {
    for (auto& e : entries_)
      if (e.name == name) return e.plugin;
    return nullptr;
  }

  void add(std::string name, void* plugin, GDestroyNotify destroy) {
    for (auto& e : entries_) {
      if (e.name != name) continue;
      Entry old = std::exchange(e, Entry{std::move(name), plugin, destroy});
      if (old.destroy != nullptr) old.destroy(old.plugin);
      return;
    }
    entries_.push_back(Entry{std::move(name), plugin, destroy});
  }

  // Later plug-ins may use earlier ones: release in reverse order of registration.
  void clear() {
    while (!entries_.empty()) {
      Entry e = std::move(entries_.back());
      entries_.pop_back();
      if (e.destroy != nullptr) e.destroy(e.plugin);
    }
  }

private:
  struct Entry {
    std::string name;
    void* plugin;
    GDestroyNotify destroy;
  };
  std::vector<Entry> entries_;
};

class ViewHost final : public td::embed::AppHost {
public:
  ViewHost(TdEmbedView* view, PluginTable* plugins, std::vector<std::string> arguments)
      : view_(view), plugins_(plugins), arguments_(std::move(arguments)) {}
  const std::vector<std::string>& arguments() const override { return arguments_; }
  void setRoot(GtkWidget* root) override { td_embed_view_set_root(view_, root); }
  GtkWidget* view() const override { return GTK_WIDGET(view_); }
  td::embed::PluginRegistry& plugins() override { return *plugins_; }

private:
  TdEmbedView* view_;
  PluginTable* plugins_;
  std::vector<std::string> arguments_;
};

}  // namespace

struct _TdEmbedView {
  GtkEventBox parent_instance;
  TdEmbedProject* project;
  GdkRGBA background;
  PluginTable* plugins;
  ViewHost* host;
  GtkWidget* root;
  guint start_source;
  guint frame_source;
  gboolean app_started;
  gboolean app_failed;
  gboolean first_frame_drawn;
  guint allocations;  // runs of size_allocate, to tell when the layout has settled
};

G_DEFINE_TYPE(TdEmbedView, td_embed_view, GTK_TYPE_EVENT_BOX)

enum { SIGNAL_FIRST_FRAME, N_SIGNALS };
static guint view_signals[N_SIGNALS];

static void schedule_first_frame(TdEmbedView* self);

// Whether the application library's relocations, and those of the libraries it brings in, look
// among these first (RTLD_DEEPBIND). Otherwise glibc searches every library the program already
// holds, some seventy, before them for each symbol gtkmm's libraries need: half the cost of the
// load. Not under AddressSanitizer, whose runtime refuses it, nor when something is preloaded into
// the process (LD_PRELOAD, /etc/ld.so.preload), whose definitions must still come first.
static bool bind_app_library_deep() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#endif
#endif
  const char* preload = g_getenv("LD_PRELOAD");
  if (preload != nullptr && *preload != '\0') return false;
  return !g_file_test("/etc/ld.so.preload", G_FILE_TEST_EXISTS);
}

// Runs from an idle after realise, so that the plug-ins the launcher registers right after
// realising the view are there when the application looks them up at start.
static gboolean start_app_cb(gpointer data) {
  TdEmbedView* self = TD_EMBED_VIEW(data);
  self->start_source = 0;
  self->app_started = TRUE;

  std::vector<std::string> arguments;
  for (char** a = td_embed_project_get_entrypoint_arguments(self->project); *a != nullptr; ++a)
    arguments.emplace_back(*a);
  self->host = new ViewHost(self, self->plugins, std::move(arguments));

  const char* path = td_embed_project_get_app_library_path(self->project);
  // Loaded first with the flags g_module_open uses (lazy, global) and deep binding; GModule then
  // finds it loaded. A failure is left to GModule's open, which reports it.
  if (bind_app_library_deep()) dlopen(path, RTLD_LAZY | RTLD_GLOBAL | RTLD_DEEPBIND);
  GModule* module = g_module_open(path, G_MODULE_BIND_LAZY);
  gpointer symbol = nullptr;
  if (module == nullptr) {
    g_warning("[embed] cannot load %s: %s", path, g_module_error());
  } else if (!g_module_symbol(module, td::embed::kAppEntrySymbol, &symbol) || symbol == nullptr) {
    g_warning("[embed] %s has no %s: %s", path, td::embed::kAppEntrySymbol, g_module_error());
    g_module_close(module);
    module = nullptr;
  }
  if (module == nullptr) {
    // Show the (empty) window anyway: a hidden process the user cannot close is worse.
    self->app_failed = TRUE;
    schedule_first_frame(self);
    return G_SOURCE_REMOVE;
  }
  // The application registers types and callbacks that outlive any view: never unload it.
  g_module_make_resident(module);

  auto entry = reinterpret_cast<td::embed::AppEntryFn>(symbol);
  try {
    int status = entry(self->host);
    if (status != 0) g_warning("[embed] %s returned %d", td::embed::kAppEntrySymbol, status);
  } catch (const std::exception& e) {
    g_warning("[embed] %s failed: %s", td::embed::kAppEntrySymbol, e.what());
  } catch (...) {
    g_warning("[embed] %s failed", td::embed::kAppEntrySymbol);
  }
  return G_SOURCE_REMOVE;
}

// The size the view lays its content out in: its current allocation, at least what it asks for.
static GtkAllocation layout_allocation(GtkWidget* widget) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  GtkRequisition minimum;
  gtk_widget_get_preferred_size(widget, &minimum, nullptr);
  allocation.width = MAX(allocation.width, minimum.width);
  allocation.height = MAX(allocation.height, minimum.height);
  return allocation;
}

// A hidden top-level runs no resize cycle, so the view runs one itself: widgets queue resizes while
// they are realised, mapped or allocated (entries, scrolled windows, labels), and GTK only draws a
// widget whose allocation is complete. GTK runs the view's size_allocate only while an allocation
// is needed or the size changed, so a pass that does not reach it means the layout has settled.
static gboolean settle_allocation(TdEmbedView* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  for (int pass = 0; pass < 8; ++pass) {
    GtkAllocation allocation = layout_allocation(widget);
    const guint before = self->allocations;
    gtk_widget_size_allocate(widget, &allocation);
    if (self->allocations == before) return TRUE;
  }
  return FALSE;
}

// The launcher keeps its window hidden until this frame, and GTK does not draw widgets of an
// unmapped window: render the first frame offscreen, mapping the view for the duration if needed,
// exactly as it would be drawn on screen.
static gboolean first_frame_cb(gpointer data) {
  TdEmbedView* self = TD_EMBED_VIEW(data);
  self->frame_source = 0;
  GtkWidget* widget = GTK_WIDGET(self);
  if (self->first_frame_drawn || !gtk_widget_get_realized(widget)) return G_SOURCE_REMOVE;
  if (self->root == nullptr && !self->app_failed) return G_SOURCE_REMOVE;

  // Allocate before mapping (widgets with windows of their own are placed there), then again once
  // mapping has realised the content.
  settle_allocation(self);
  gboolean was_mapped = gtk_widget_get_mapped(widget);
  if (!was_mapped && gtk_widget_get_visible(widget)) gtk_widget_map(widget);
  if (settle_allocation(self)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    // Every draw handler runs as on screen, but nothing is rasterised: the pixels would be thrown
    // away, and filling a window-sized image cost more than the rest of the frame.
    const cairo_rectangle_t extents{0, 0, double(MAX(allocation.width, 1)), double(MAX(allocation.height, 1))};
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  } else {
    // Content that queues a resize on every allocation: show the window, whose own cycle copes.
    g_warning("[embed] the first frame's layout did not settle; showing the window undrawn");
  }
  if (!was_mapped && gtk_widget_get_mapped(widget)) gtk_widget_unmap(widget);

  self->first_frame_drawn = TRUE;
  g_signal_emit(self, view_signals[SIGNAL_FIRST_FRAME], 0);
  return G_SOURCE_REMOVE;
}

// Low priority: whatever the application builds in idles right after setRoot is in the frame.
static void schedule_first_frame(TdEmbedView* self) {
  if (self->first_frame_drawn || self->frame_source != 0) return;
  self->frame_source = g_idle_add_full(G_PRIORITY_LOW, first_frame_cb, self, nullptr);
}

static void td_embed_view_realize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(td_embed_view_parent_class)->realize(widget);
  TdEmbedView* self = TD_EMBED_VIEW(widget);
  if (self->project != nullptr && !self->app_started && self->start_source == 0)
    self->start_source = g_idle_add(start_app_cb, self);
  if (self->root != nullptr) schedule_first_frame(self);
}

static void td_embed_view_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
  ++TD_EMBED_VIEW(widget)->allocations;
  GTK_WIDGET_CLASS(td_embed_view_parent_class)->size_allocate(widget, allocation);
}

static gboolean td_embed_view_draw(GtkWidget* widget, cairo_t* cr) {
  TdEmbedView* self = TD_EMBED_VIEW(widget);
  gdk_cairo_set_source_rgba(cr, &self->background);
  cairo_paint(cr);
  return GTK_WIDGET_CLASS(td_embed_view_parent_class)->draw(widget, cr);
}

static void td_embed_view_dispose(GObject* object) {
  TdEmbedView* self = TD_EMBED_VIEW(object);
  g_clear_handle_id(&self->start_source, g_source_remove);
  g_clear_handle_id(&self->frame_source, g_source_remove);
  if (self->plugins != nullptr) self->plugins->clear();
  self->root = nullptr;
  g_clear_object(&self->project);
  G_OBJECT_CLASS(td_embed_view_parent_class)->dispose(object);
}

static void td_embed_view_finalize(GObject* object) {
  TdEmbedView* self = TD_EMBED_VIEW(object);
  delete self->host;
  delete self->plugins;
  G_OBJECT_CLASS(td_embed_view_parent_class)->finalize(object);
}

static void td_embed_view_class_init(TdEmbedViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = td_embed_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = td_embed_view_finalize;
  GTK_WIDGET_CLASS(klass)->realize = td_embed_view_realize;
  GTK_WIDGET_CLASS(klass)->draw = td_embed_view_draw;
  GTK_WIDGET_CLASS(klass)->size_allocate = td_embed_view_size_allocate;
  view_signals[SIGNAL_FIRST_FRAME] = g_signal_new("first-frame", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0,
                                                  nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

static void td_embed_view_init(TdEmbedView* self) {
  self->plugins = new PluginTable();
  self->background = GdkRGBA{0, 0, 0, 1};
  // The view only hosts the application: the focus belongs to its widgets. A focusable container
  // takes Tab for itself, never passes it on to its children and drops what is typed.
  gtk_widget_set_can_focus(GTK_WIDGET(self), FALSE);
  gtk_widget_set_hexpand(GTK_WIDGET(self), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(self), TRUE);
}

TdEmbedView* td_embed_view_new(TdEmbedProject* project) {
  TdEmbedView* self = TD_EMBED_VIEW(g_object_new(TD_EMBED_TYPE_VIEW, nullptr));
  self->project = project != nullptr ? TD_EMBED_PROJECT(g_object_ref(project)) : nullptr;
  return self;
}

void td_embed_view_set_background_color(TdEmbedView* view, const GdkRGBA* color) {
  g_return_if_fail(TD_EMBED_IS_VIEW(view) && color != nullptr);
  view->background = *color;
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

TdEmbedProject* td_embed_view_get_project(TdEmbedView* view) {
  g_return_val_if_fail(TD_EMBED_IS_VIEW(view), nullptr);
  return view->project;
}

void td_embed_view_set_root(TdEmbedView* view, GtkWidget* root) {
  g_return_if_fail(TD_EMBED_IS_VIEW(view));
  if (root == view->root) return;
  if (view->root != nullptr) gtk_container_remove(GTK_CONTAINER(view), view->root);
  view->root = root;
  if (root == nullptr) return;
  gtk_container_add(GTK_CONTAINER(view), root);
  gtk_widget_show(root);
  if (gtk_widget_get_realized(GTK_WIDGET(view))) schedule_first_frame(view);
}

GtkWidget* td_embed_view_get_root(TdEmbedView* view) {
  g_return_val_if_fail(TD_EMBED_IS_VIEW(view), nullptr);
  return view->root;
}

gboolean td_embed_view_get_first_frame_drawn(TdEmbedView* view) {
  g_return_val_if_fail(TD_EMBED_IS_VIEW(view), FALSE);
  return view->first_frame_drawn;
}

td::embed::PluginRegistry* td_embed_view_get_plugins(TdEmbedView* view) {
  g_return_val_if_fail(TD_EMBED_IS_VIEW(view), nullptr);
  return view->plugins;
}

// Registrars.

struct _TdEmbedPluginRegistrar {
  GObject parent_instance;
  TdEmbedView* view;
  char* name;
};

G_DEFINE_TYPE(TdEmbedPluginRegistrar, td_embed_plugin_registrar, G_TYPE_OBJECT)

static void td_embed_plugin_registrar_dispose(GObject* object) {
  TdEmbedPluginRegistrar* self = TD_EMBED_PLUGIN_REGISTRAR(object);
  g_clear_object(&self->view);
  G_OBJECT_CLASS(td_embed_plugin_registrar_parent_class)->dispose(object);
}

static void td_embed_plugin_registrar_finalize(GObject* object) {
  g_free(TD_EMBED_PLUGIN_REGISTRAR(object)->name);
  G_OBJECT_CLASS(td_embed_plugin_registrar_parent_class)->finalize(object);
}

static void td_embed_plugin_registrar_class_init(TdEmbedPluginRegistrarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = td_embed_plugin_registrar_dispose;
  G_OBJECT_CLASS(klass)->finalize = td_embed_plugin_registrar_finalize;
}

static void td_embed_plugin_registrar_init(TdEmbedPluginRegistrar*) {}

TdEmbedPluginRegistrar* td_embed_view_get_registrar_for_plugin(TdEmbedView* view, const char* name) {
  g_return_val_if_fail(TD_EMBED_IS_VIEW(view) && name != nullptr, nullptr);
  auto* registrar = TD_EMBED_PLUGIN_REGISTRAR(g_object_new(TD_EMBED_TYPE_PLUGIN_REGISTRAR, nullptr));
  registrar->view = TD_EMBED_VIEW(g_object_ref(view));
  registrar->name = g_strdup(name);
  return registrar;
}

TdEmbedView* td_embed_plugin_registrar_get_view(TdEmbedPluginRegistrar* registrar) {
  g_return_val_if_fail(TD_EMBED_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->view;
}

const char* td_embed_plugin_registrar_get_name(TdEmbedPluginRegistrar* registrar) {
  g_return_val_if_fail(TD_EMBED_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->name;
}

void td_embed_plugin_registrar_set_plugin(TdEmbedPluginRegistrar* registrar, gpointer plugin, GDestroyNotify destroy) {
  g_return_if_fail(TD_EMBED_IS_PLUGIN_REGISTRAR(registrar));
  registrar->view->plugins->add(registrar->name, plugin, destroy);
}
