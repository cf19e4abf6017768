#include <gtest/gtest.h>

#include "gtk_plugin.h"
#include "td_embed_view.h"
#include "url_launcher_plugin.h"

namespace {

TEST(LinkTest, InitialLinkIsTheFirstArgumentThatIsAUriWithAPath) {
  using V = std::vector<std::string>;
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
  TdEmbedView* view = TD_EMBED_VIEW(g_object_ref_sink(td_embed_view_new(nullptr)));
  TdEmbedPluginRegistrar* registrar = td_embed_view_get_registrar_for_plugin(view, td::embed::kUrlLauncherPlugin);
  url_launcher_plugin_register_with_registrar(registrar);
  g_object_unref(registrar);

  auto* launcher = td_embed_view_get_plugins(view)->urlLauncher();
  ASSERT_NE(launcher, nullptr);
  for (const char* url : {"tadarima-no-handler://g/1", ""}) {
    std::string error;
    EXPECT_FALSE(launcher->launch(url, &error)) << url;
    EXPECT_FALSE(error.empty()) << url;
  }
  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
}

}  // namespace
