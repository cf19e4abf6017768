/*
 * Builds the shared state handed to screens and forwards link requests to optional callbacks.
 */
#include "ui/app_context.h"

namespace td {

AppContext::AppContext(Auth a)
    : auth(std::move(a)),
      settings(std::make_shared<Settings>()),
      config(std::make_shared<RemoteConfig>()),
      signals(std::make_shared<AppSignals>()),
      lastStats(std::make_shared<std::optional<api::MyStats>>()),
      share(ui::loggingShareFacility()) {}

bool AppContext::openUrl(const std::string& url) const {
  if (!urlOpener) return false;
  // An opener that throws counts as one that refused.
  try {
    return urlOpener(url);
  } catch (...) {
    return false;
  }
}

// Taken by value, so the coroutine owns the address while it waits.
Task<bool> AppContext::openLink(std::string address) const {
  if (!linkOpener) co_return false;
  co_return co_await linkOpener(std::move(address));
}

}  // namespace td
