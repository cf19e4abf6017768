#include "shell_env.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include "frame/app_config.h"
#include "frame/deep_link_service.h"
#include "frame/settings.h"
#include "net/net.h"
#include "notifications/notif_unread.h"
#include "support/loop.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace td::test {

bool gtkReady() {
  static const bool ready = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    AppTheme::install();
    ui::registerAppFonts(std::string(TD_TEST_BIN_DIR) + "/fonts");
    return true;
  }();
  return ready;
}

void SessionTest::SetUp() {
  gchar* d = g_dir_make_tmp("td-shell-XXXXXX", nullptr);
  dir = d;
  g_free(d);
  setBaseUrl(fake.baseUrl());
  auth.emplace(await(Auth::load(Prefs::Options{dir, Prefs::Secrets::kOff})));
  await(auth->save("tok-7", 7, "Ani"));
  routes::installDefaults(fake);
  Settings::engine = EngineMode::onDevice;
  AppConfig::current.reset();
  DeepLinkService::resetForTests();
  resetNotifUnread();
}

void SessionTest::TearDown() {
  drain();
  setBaseUrl(std::nullopt);
  AppConfig::current.reset();
  g_unlink((dir + "/preferences.json").c_str());
  g_rmdir(dir.c_str());
}

}  // namespace td::test
