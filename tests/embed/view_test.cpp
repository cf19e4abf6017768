/*
 * Tests how the view starts an application library and when it emits "first-frame", mostly in a
 * window that has not been shown. start_hidden prepares the view and its plug-ins; the entry point
 * runs only once the test lets the main loop turn, and what it saw is read back through probe().
 * The probe's state lives as long as the process and is not reset between tests, so a check such
 * as calls == 0 holds only before the first start of the probe library.
 */
#include <gmodule.h>
#include <gtest/gtest.h>

#include "file_selector_plugin.h"
#include "gtk_plugin.h"
#include "probe_app.h"
#include "record_linux_plugin.h"
#include "support/display.h"
#include "support/loop.h"
#include "td_embed_view.h"
#include "url_launcher_plugin.h"

namespace {

// The program's views and plug-ins live in windows: it needs a display.
const auto* display = ::testing::AddGlobalTestEnvironment(new td::test::DisplayEnvironment);

// Opening a library that is already loaded yields the same copy, so this reads the state the
// view's entry point writes. The module is made resident so that the cached pointer stays valid
// for the rest of the run.
ProbeState* probe() {
  static ProbeState* state = [] {
    GModule* module = g_module_open(TD_PROBE_APP, G_MODULE_BIND_LAZY);
    EXPECT_NE(module, nullptr) << g_module_error();
    gpointer fn = nullptr;
    g_module_symbol(module, kProbeStateSymbol, &fn);
    g_module_make_resident(module);
    return reinterpret_cast<ProbeStateFn>(fn)();
  }();
  return state;
}

// The signal handler keeps the address of this struct, so it must stay in place until the window
// is destroyed.
struct Hidden {
  GtkWidget* window;
  TdEmbedView* view;
  int firstFrames = 0;
  bool mappedAtFirstFrame = false;
  // -1 means that no first frame has come yet, which a real count of 0 draws could not tell apart.
  int rootDrawsAtFirstFrame = -1;
};

// Registers the four plug-ins the probe's entry point counts. Each registrar is the caller's to
// release once the plug-in has used it.
void register_all(TdEmbedView* view) {
  using Register = void (*)(TdEmbedPluginRegistrar*);
  const std::pair<const char*, Register> plugins[] = {
      {td::embed::kFileChooserPlugin, file_selector_plugin_register_with_registrar},
      {td::embed::kGtkIntegrationPlugin, gtk_plugin_register_with_registrar},
      {td::embed::kAudioRecorderPlugin, record_linux_plugin_register_with_registrar},
      {td::embed::kUrlLauncherPlugin, url_launcher_plugin_register_with_registrar}};
  for (auto [name, reg] : plugins) {
    TdEmbedPluginRegistrar* registrar = td_embed_view_get_registrar_for_plugin(view, name);
    reg(registrar);
    g_object_unref(registrar);
  }
}

// A hidden window holding a view of `library`, set up in the launcher's order.
void start_hidden(Hidden& h, const char* library, std::vector<const char*> arguments) {
  TdEmbedProject* project = td_embed_project_new();
  td_embed_project_set_app_library_path(project, library);
  // The list is passed in argv style and ends at a null pointer, so even an empty one has an
  // element to point at.
  arguments.push_back(nullptr);
  td_embed_project_set_entrypoint_arguments(project, const_cast<char**>(arguments.data()));
  h.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(h.window), 640, 480);
  h.view = td_embed_view_new(project);
  g_object_unref(project);
  gtk_widget_show(GTK_WIDGET(h.view));
  gtk_container_add(GTK_CONTAINER(h.window), GTK_WIDGET(h.view));
  // Connected before the view is realised and the loop runs, so the first emission cannot be
  // missed.
  g_signal_connect_swapped(h.view, "first-frame", G_CALLBACK(+[](Hidden* h) {
                             ++h->firstFrames;
                             h->mappedAtFirstFrame = gtk_widget_get_mapped(h->window);
                             h->rootDrawsAtFirstFrame = probe()->rootDraws;
                           }),
                           &h);
  // Realising creates the GDK windows without mapping anything. The view must already sit in its
  // toplevel for this, hence the order.
  gtk_widget_realize(GTK_WIDGET(h.view));
  // Still ahead of the next turn of the loop, so the entry point finds all the plug-ins in place.
  register_all(h.view);
}

class ViewTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }
};

TEST_F(ViewTest, StartsTheAppAfterPluginsAndSignalsOnceAfterItsFirstDrawWhileHidden) {
  Hidden h;
  start_hidden(h, TD_PROBE_APP, {"tadarima://g/7", "dua kata"});
  EXPECT_EQ(probe()->calls, 0) << "the entry point must wait for the plug-ins";

  ASSERT_TRUE(td::test::runUntil([&] { return h.firstFrames > 0; }));
  EXPECT_EQ(probe()->calls, 1);
  EXPECT_EQ(probe()->pluginsAtStart, 4);
  EXPECT_EQ(probe()->arguments, (std::vector<std::string>{"tadarima://g/7", "dua kata"}));
  EXPECT_GE(h.rootDrawsAtFirstFrame, 1) << "first-frame before the application's content was drawn";
  EXPECT_FALSE(h.mappedAtFirstFrame);
  ASSERT_NE(probe()->host, nullptr);
  EXPECT_EQ(probe()->host->view(), GTK_WIDGET(h.view));
  auto link = td_embed_view_get_plugins(h.view)->gtkIntegration()->initialLink();
  EXPECT_EQ(link.value_or(""), "tadarima://g/7");

  // Showing the window and replacing the root draw again but signal nothing more.
  gtk_widget_show(h.window);
  // Counted before the loop turns again, so the wait below ends only with a draw that follows the
  // showing.
  int draws = probe()->rootDraws;
  ASSERT_TRUE(td::test::runUntil([&] { return probe()->rootDraws > draws; }));
  probe()->host->setRoot(gtk_label_new("again"));
  td::test::runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(h.firstFrames, 1);
  gtk_widget_destroy(h.window);
}

TEST_F(ViewTest, MissingLibraryStillGivesAFrameSoTheWindowCanBeShownAndClosed) {
  Hidden h;
  start_hidden(h, "/nonexistent/libtadarima_app.so", {});
  ASSERT_TRUE(td::test::runUntil([&] { return h.firstFrames > 0; }));
  // No entry point ran, so nobody set a root; the frame comes from the view alone.
  EXPECT_EQ(td_embed_view_get_root(h.view), nullptr);
  gtk_widget_destroy(h.window);
}

// Returning FALSE lets GTK go on to the widget's own drawing.
gboolean count_draws(GtkWidget*, cairo_t*, gpointer draws) {
  ++*static_cast<int*>(draws);
  return FALSE;
}

// Content that asks for a new layout while it is realised and on its first allocation, as entries,
// scrolled windows and labels do: the hidden first frame must still lay it out completely and draw
// it, without GTK's "gtk_widget_draw: assertion '!widget->priv->alloc_needed'".
TEST_F(ViewTest, FirstFrameLaysOutContentThatQueuesResizesWhileItIsRealisedAndAllocated) {
  int criticals = 0;
  // Each message is reported as a failure at the moment GTK logs it, and counted for the check at
  // the end. The handler holds a pointer to the local count, so it is removed within the test.
  const guint handler = g_log_set_handler(
      "Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
      +[](const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
        ADD_FAILURE() << message;
        ++*static_cast<int*>(count);
      },
      &criticals);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
  TdEmbedView* view = td_embed_view_new(nullptr);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  int firstFrames = 0;
  g_signal_connect_swapped(view, "first-frame", G_CALLBACK(+[](int* n) { ++*n; }), &firstFrames);
  gtk_widget_realize(GTK_WIDGET(view));

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* onRealize = gtk_label_new("realised");
  // The signal passes the widget as its first argument, which is all that gtk_widget_queue_resize
  // takes.
  g_signal_connect(onRealize, "realize", G_CALLBACK(gtk_widget_queue_resize), nullptr);
  GtkWidget* onAllocate = gtk_label_new("allocated");
  g_signal_connect(onAllocate, "size-allocate", G_CALLBACK(+[](GtkWidget* w, GdkRectangle*, gpointer) {
                     // The mark limits the request to the first allocation. Without it each new
                     // layout would ask for another and the layout would never settle.
                     if (!g_object_get_data(G_OBJECT(w), "resized")) {
                       g_object_set_data(G_OBJECT(w), "resized", GINT_TO_POINTER(1));
                       gtk_widget_queue_resize(w);
                     }
                   }),
                   nullptr);
  int draws = 0;
  g_signal_connect(onAllocate, "draw", G_CALLBACK(count_draws), &draws);
  gtk_box_pack_start(GTK_BOX(box), onRealize, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), onAllocate, FALSE, FALSE, 0);
  gtk_widget_show_all(box);
  // The view was made without a project, so no library supplies a root and the test sets one. This
  // comes after the realising above, so the content is realised under a view that already is.
  td_embed_view_set_root(view, box);

  ASSERT_TRUE(td::test::runUntil([&] { return firstFrames > 0; }));
  EXPECT_GE(draws, 1) << "the first frame did not draw the content";
  EXPECT_FALSE(gtk_widget_get_mapped(window));
  g_log_remove_handler("Gtk", handler);
  EXPECT_EQ(criticals, 0);
  gtk_widget_destroy(window);
}

TEST_F(ViewTest, PaintsItsBackgroundColour) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  TdEmbedView* view = td_embed_view_new(nullptr);
  GdkRGBA colour;
  ASSERT_TRUE(gdk_rgba_parse(&colour, "#336699"));
  td_embed_view_set_background_color(view, &colour);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_window_set_default_size(GTK_WINDOW(window), 40, 30);
  gtk_widget_show_all(window);
  // Gives the loop time to map the window and allocate the view before it is drawn.
  td::test::runFor(std::chrono::milliseconds(50));

  // Drawing into an image of the window's size makes the result readable without taking anything
  // from the screen.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 30);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(GTK_WIDGET(view), cr);
  cairo_destroy(cr);
  // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
  cairo_surface_flush(surface);
  // The pixel at column 10, row 10: ten strides down, then ten pixels of 4 bytes each. RGB24 keeps
  // its colour in the lower 24 bits of a native 32-bit word and leaves the upper 8 unused, hence
  // the mask; #336699 reads as 0x336699.
  auto pixel = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                  10 * cairo_image_surface_get_stride(surface) + 4 * 10);
  EXPECT_EQ(pixel & 0xFFFFFF, 0x336699u);
  cairo_surface_destroy(surface);
  gtk_widget_destroy(window);
}

}  // namespace
