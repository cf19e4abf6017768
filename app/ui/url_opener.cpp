/*
 * The launcher's error text is dropped here, and an exception counts as a refusal.
 */
#include "ui/url_opener.h"

namespace td {

bool openUrl(embed::UrlLauncher* launcher, const std::string& url) {
  if (!launcher) return false;
  std::string error;
  try {
    return launcher->launch(url, &error);
  } catch (...) {
    return false;
  }
}

}  // namespace td
