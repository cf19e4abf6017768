// Linked into a test program (td_private_home, and the widget fixture): the program runs with a HOME
// and XDG folders of its own, set before GLib reads (and caches) them, and removed at exit. Nothing
// of the user's own folders is read or written.
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::string& home() {
  static std::string dir;
  return dir;
}

const bool installed = [] {
  gchar* d = g_dir_make_tmp("td-ui-home-XXXXXX", nullptr);
  if (!d) return false;
  home() = d;
  g_free(d);
  for (const char* sub : {"/cache", "/config", "/data", "/state"}) g_mkdir((home() + sub).c_str(), 0700);
  g_setenv("HOME", home().c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", (home() + "/cache").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (home() + "/config").c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (home() + "/data").c_str(), TRUE);
  g_setenv("XDG_STATE_HOME", (home() + "/state").c_str(), TRUE);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(home(), ec);
  });
  return true;
}();

}  // namespace
