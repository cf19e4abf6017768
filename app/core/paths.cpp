/*
 * Resolves two base directories, each from an override held in a function-local static when one is
 * set and from GLib otherwise; neither path is checked for existence.
 */
#include "core/paths.h"

#include <glib.h>

namespace td {
namespace {
std::optional<std::string>& overrideDir() {
  static std::optional<std::string> dir;
  return dir;
}
std::optional<std::string>& documentsOverride() {
  static std::optional<std::string> dir;
  return dir;
}
}  // namespace

std::string appSupportDirectory() {
  if (overrideDir()) return *overrideDir();
  return std::string(g_get_user_data_dir()) + "/" + TD_APP_ID;
}

void setAppSupportDirectory(std::optional<std::string> dir) { overrideDir() = std::move(dir); }

std::string documentsDirectory() {
  if (documentsOverride()) return *documentsOverride();
  // GLib returns null when no documents directory is configured; an empty string is treated the
  // same way.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); dir && *dir) return dir;
  return std::string(g_get_home_dir()) + "/Documents";
}

void setDocumentsDirectory(std::optional<std::string> dir) { documentsOverride() = std::move(dir); }

}  // namespace td
