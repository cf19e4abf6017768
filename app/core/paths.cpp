#include "core/paths.h"

#include <glib.h>

namespace td {
namespace {
std::optional<std::string>& overrideDir() {
  static std::optional<std::string> dir;
  return dir;
}
}  // namespace

std::string appSupportDirectory() {
  if (overrideDir()) return *overrideDir();
  return std::string(g_get_user_data_dir()) + "/" + TD_APP_ID;
}

void setAppSupportDirectory(std::optional<std::string> dir) { overrideDir() = std::move(dir); }

}  // namespace td
