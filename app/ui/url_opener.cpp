#include "ui/url_opener.h"

namespace td {
namespace {
embed::UrlLauncher*& current() {
  static embed::UrlLauncher* launcher = nullptr;
  return launcher;
}
}  // namespace

void setUrlLauncher(embed::UrlLauncher* launcher) { current() = launcher; }
embed::UrlLauncher* urlLauncher() { return current(); }

bool openUrl(const std::string& url) {
  auto* launcher = current();
  if (!launcher) return false;
  std::string error;
  try {
    return launcher->launch(url, &error);
  } catch (...) {
    return false;
  }
}

}  // namespace td
