// Linked into a test program (td_private_home, and the widget fixture): the program runs with a HOME
// and XDG folders of its own, set before GLib reads (and caches) them, and removed at exit. Nothing
// of the user's own folders is read or written.
#include <glib.h>
#include <glib/gstdio.h>

#include <string>

#include "support/temp_dir.h"

namespace {

// Removed with the program's other statics at exit.
const td::test::TempDir& home() {
  static const td::test::TempDir dir("td-ui-home");
  return dir;
}

const bool installed = [] {
  const std::string& h = home().path();
  if (h.empty()) return false;
  for (const char* sub : {"/cache", "/config", "/data", "/state"}) g_mkdir((h + sub).c_str(), 0700);
  g_setenv("HOME", h.c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", (h + "/cache").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (h + "/config").c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (h + "/data").c_str(), TRUE);
  g_setenv("XDG_STATE_HOME", (h + "/state").c_str(), TRUE);
  return true;
}();

}  // namespace
