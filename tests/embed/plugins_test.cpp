/*
 * Exercises the embedding's link parsing and two of its plug-ins against real GTK objects. Each
 * plug-in test makes a view, takes a registrar for the plug-in's name, registers with it, releases
 * the registrar and fetches the plug-in back through td_embed_view_get_plugins. The chooser test
 * then plays a user's keystrokes into the dialog, running the main loop between steps, and checks
 * the answer as well as GTK's log.
 */
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "embed/host.h"
#include "file_selector_plugin.h"
#include "gtk_plugin.h"
#include "support/gtk_events.h"
#include "support/loop.h"
#include "td_embed_view.h"
#include "url_launcher_plugin.h"

namespace {

TEST(LinkTest, InitialLinkIsTheFirstArgumentThatIsAUriWithAPath) {
  using V = std::vector<std::string>;
  // Options, plain file paths, loose words and URIs with nothing after the host or the scheme are
  // passed over, and the first argument left wins. In the third row the https link therefore beats
  // the tadarima one after it.
  struct Case {
    V arguments;
    std::optional<std::string> link;
  } cases[] = {
      {{}, std::nullopt},
      {{"tadarima://g/12"}, "tadarima://g/12"},
      {{"--verbose", "/home/user/page.png", "https://tadarima.id/t/5", "tadarima://g/1"}, "https://tadarima.id/t/5"},
      {{"https://tadarima.id", "tadarima:", "plain words"}, std::nullopt},
      {{"https://tadarima.id", "https://tadarima.id/g/3"}, "https://tadarima.id/g/3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(td::embed::firstLink(c.arguments), c.link) << testing::PrintToString(c.arguments);
  }
}

TEST(UrlLauncherTest, AnAddressNothingCanOpenFailsWithAnError) {
  gtk_init(nullptr, nullptr);
  // A new widget's reference is floating and no container takes this one, so the test sinks it and
  // becomes the owner. That reference is the one dropped after gtk_widget_destroy.
  TdEmbedView* view = TD_EMBED_VIEW(g_object_ref_sink(td_embed_view_new(nullptr)));
  TdEmbedPluginRegistrar* registrar = td_embed_view_get_registrar_for_plugin(view, td::embed::kUrlLauncherPlugin);
  url_launcher_plugin_register_with_registrar(registrar);
  g_object_unref(registrar);

  auto* launcher = td_embed_view_get_plugins(view)->urlLauncher();
  ASSERT_NE(launcher, nullptr);
  for (const char* url : {"tadarima-no-handler://g/1", ""}) {
    // Fresh for each address, so a message left by the first cannot satisfy the check on the
    // second.
    std::string error;
    EXPECT_FALSE(launcher->launch(url, &error)) << url;
    EXPECT_FALSE(error.empty()) << url;
  }
  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
}

}  // namespace

namespace {

// GTK's criticals while it lives.
struct Criticals {
  // The handler gets this object's address as its user data, so the object must stay where it was
  // built until the destructor removes the handler.
  Criticals() {
    id = g_log_set_handler(
        "Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
          static_cast<Criticals*>(self)->messages.emplace_back(message);
        },
        this);
  }
  ~Criticals() { g_log_remove_handler("Gtk", id); }
  guint id = 0;
  std::vector<std::string> messages;
};

// The chooser by the keyboard: a path typed into its location field, then Return with its press
// and its release as the two events they are. It answers with the file, and the field it hides on
// the press takes no key event once it is gone (GTK's critical on an unrealised widget).
TEST(FileChooserTest, ReturnInTheLocationFieldAnswersWithThePathAndNoCritical) {
  gtk_init(nullptr, nullptr);
  g_autofree char* dir = g_dir_make_tmp("td-chooser-XXXXXX", nullptr);
  const std::string path = std::string(dir) + "/foto.png";
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 32, 24);
  gdk_pixbuf_fill(picture, 0x2a7f60ff);
  ASSERT_TRUE(gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(picture);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  TdEmbedView* view = td_embed_view_new(nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  TdEmbedPluginRegistrar* registrar = td_embed_view_get_registrar_for_plugin(view, td::embed::kFileChooserPlugin);
  file_selector_plugin_register_with_registrar(registrar);
  g_object_unref(registrar);
  auto* chooser = td_embed_view_get_plugins(view)->fileChooser();
  ASSERT_NE(chooser, nullptr);

  // The outer optional tells whether the callback ran, the inner one is what it was given; an
  // answer without a path still counts as an answer.
  std::optional<std::optional<std::string>> answer;
  chooser->openImage(GTK_WINDOW(window), [&](std::optional<std::string> p) { answer = std::move(p); });
  GtkWidget* dialog = nullptr;
  // openImage hands back no widget, so the dialog is looked up among the toplevels once it is
  // mapped. g_list_free releases the list, not the windows in it.
  ASSERT_TRUE(td::test::runUntil([&] {
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
        dialog = GTK_WIDGET(l->data);
    g_list_free(all);
    return dialog != nullptr;
  }));

  // The desktop gives the keyboard to the dialog shown.
  GdkEvent* in = gdk_event_new(GDK_FOCUS_CHANGE);
  // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
  in->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(dialog)));
  in->focus_change.in = TRUE;
  gdk_event_set_device(in, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(in);
  gdk_event_free(in);
  td::test::drain();

  Criticals criticals;
  // Looked up afresh on each call, because the focus moves and the field can vanish between two
  // events.
  auto field = [&]() -> GtkEntry* {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
    return focus && GTK_IS_ENTRY(focus) && gtk_widget_get_realized(focus) ? GTK_ENTRY(focus) : nullptr;
  };
  td::test::typeText(dialog, "/");  // opens the location field
  ASSERT_TRUE(td::test::runUntil([&] { return field() != nullptr; }));
  // The slash that opened the field is already in it, so typing goes on from the second character.
  td::test::typeText(dialog, path.substr(1));
  // Return has to wait until the field holds the whole path, or the chooser would be given a part
  // of it.
  ASSERT_TRUE(td::test::runUntil([&] { return field() && gtk_entry_get_text(field()) == path; }))
      << (field() ? gtk_entry_get_text(field()) : "no field");
  td::test::keyEvent(dialog, GDK_KEY_PRESS, GDK_KEY_Return);
  // The key is down while the chooser takes the path in (the field goes as it does).
  td::test::runUntil([&] {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
    return answer || !focus || !gtk_widget_get_realized(focus);
  });
  td::test::keyEvent(dialog, GDK_KEY_RELEASE, GDK_KEY_Return);
  ASSERT_TRUE(td::test::runUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::optional(path));
  // The streamed text is evaluated only when the check fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(criticals.messages.empty()) << criticals.messages.front();
  td::test::drain();  // the chooser goes on idle
  gtk_widget_destroy(window);
  // g_rmdir removes only an empty directory, so the picture goes first.
  g_unlink(path.c_str());
  g_rmdir(dir);
}

}  // namespace
