#pragma once
// The remote app configuration (GET /app/config): the oldest build allowed to run, the forced-update
// text, the fallback permission and the tartil thresholds. The last readable answer is cached in the
// preference store under `tadarima_app_config`, so a start without the service still has it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "auth/prefs.h"
#include "core/json.h"
#include "core/scheduler.h"
#include "core/task.h"
#include "net/net.h"

namespace td {

inline constexpr const char* kAppConfigKey = "tadarima_app_config";
inline constexpr const char* kUpdateBannerDismissedKey = "tadarima_update_banner_dismissed";

struct RemoteConfig;

struct AppConfig {
  std::int64_t minBuild = 0;
  std::int64_t latestBuild = 0;
  std::string message;
  std::string androidUrl;
  std::string iosUrl;
  std::string huaweiUrl;
  std::int64_t latestBuildAndroid = 0;
  std::int64_t latestBuildIos = 0;
  std::int64_t latestBuildHuawei = 0;
  bool allowServerFallback = true;
  double tajwidGoldScore = 0.3;
  double tajwidRedScore = 0.2;

  // Every key optional; null takes the default; a value of another kind fails (json::ParseError).
  static AppConfig fromJson(const json::Json& object);
  // The twelve keys in field order, the scores as reals.
  json::Json toJson() const;
  bool operator==(const AppConfig&) const = default;

  // The whole answer must arrive within this limit.
  static constexpr Millis kFetchLimit{6000};

  // GET /app/config without session headers; on 200 with a readable object: caches the body, sets
  // `into->current`, gives it. Anything else gives cached(). Never fails.
  static Task<std::optional<AppConfig>> fetch(std::shared_ptr<Prefs> prefs, std::shared_ptr<RemoteConfig> into);
  // The same with the GET already under way: the start sends it before it opens the session, so the
  // answer travels while the preference file and the keyring are read.
  static Task<std::optional<AppConfig>> fetch(std::shared_ptr<Prefs> prefs, std::shared_ptr<RemoteConfig> into,
                                              Task<HttpResponse> answer);
  // GET /app/config without session headers, within kFetchLimit (else a TimeoutException); it
  // starts at once.
  static Task<HttpResponse> request();
  // The cached copy (setting `into->current`), or none. Never fails.
  static Task<std::optional<AppConfig>> cached(std::shared_ptr<Prefs> prefs, std::shared_ptr<RemoteConfig> into);
  // Opens the service's web site with `open` (the desktop's handler); nothing when it refuses.
  static Task<void> openStore(std::function<bool(const std::string& url)> open);
};

// The configuration of this run, one per context (ui/app_context.h).
struct RemoteConfig {
  // `AppConfig.current`: the last configuration fetched or restored in this run.
  std::optional<AppConfig> current;
  // Whether the remote alignment engine may stand in for the on-device one: true at start, then the
  // permission of the configuration main obtained, if any.
  bool allowServerFallback = true;
};

// True exactly when a configuration exists, both builds are at least 1 and `appBuild` is below the
// configured minimum: a build number that could not be read (0) or a minimum of 0 never forces.
bool isUpdateForced(const std::optional<AppConfig>& config, std::int64_t appBuild);

}  // namespace td
