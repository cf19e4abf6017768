/*
 * Finds the user's documents folder: an override if one is set, then GLib's special directory,
 * then "Documents" under the home directory.
 */
#include "mushaf/documents_dir.h"

#include <glib.h>

namespace td {

namespace {
std::optional<std::string>& overrideDir() {
  static std::optional<std::string> dir;
  return dir;
}
}  // namespace

std::string documentsDirectory() {
  if (overrideDir()) return *overrideDir();
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); dir && *dir) return dir;
  return std::string(g_get_home_dir()) + "/Documents";
}

// Passing nullopt brings back the normal lookup.
void setDocumentsDirectory(std::optional<std::string> dir) { overrideDir() = std::move(dir); }

}  // namespace td
