/*
 * Gets the remote configuration from the service and falls back to the last saved copy when that
 * fails. A fetch takes an answer already under way or sends its own, parses the body, saves the
 * text, and only then hands the result to the shared RemoteConfig. The cached path reads that text
 * back through the same parser, so both apply the same defaults. Failures inside fetch and cached
 * are swallowed and end as an empty optional at worst.
 */
#include "api/app_config.h"

#include <gio/gio.h>

#include "core/completer.h"
#include "core/gobj.h"
#include "net/net.h"

namespace td {

AppConfig AppConfig::fromJson(const json::Json& o) {
  using namespace json;
  AppConfig c;
  c.minBuild = get<NumInt>(o, "min_build", 0);
  c.latestBuild = get<NumInt>(o, "latest_build", 0);
  c.message = get<Text>(o, "message", "");
  c.androidUrl = get<Text>(o, "android_url", "");
  c.iosUrl = get<Text>(o, "ios_url", "");
  c.huaweiUrl = get<Text>(o, "huawei_url", "");
  // `latest_build` is read above, since it stands in for each platform build that is absent: with
  // latest_build 42 and no iOS key, latestBuildIos is 42.
  c.latestBuildAndroid = get<NumInt>(o, "latest_build_android", c.latestBuild);
  c.latestBuildIos = get<NumInt>(o, "latest_build_ios", c.latestBuild);
  c.latestBuildHuawei = get<NumInt>(o, "latest_build_huawei", c.latestBuild);
  c.allowServerFallback = get<Bool>(o, "allow_server_fallback", true);
  c.tajwidGoldScore = get<Real>(o, "tajwid_gold_score", 0.3);
  c.tajwidRedScore = get<Real>(o, "tajwid_red_score", 0.2);
  return c;
}

json::Json AppConfig::toJson() const {
  json::Json o = json::Json::object();
  o["min_build"] = minBuild;
  o["latest_build"] = latestBuild;
  o["message"] = message;
  o["android_url"] = androidUrl;
  o["ios_url"] = iosUrl;
  o["huawei_url"] = huaweiUrl;
  o["latest_build_android"] = latestBuildAndroid;
  o["latest_build_ios"] = latestBuildIos;
  o["latest_build_huawei"] = latestBuildHuawei;
  o["allow_server_fallback"] = allowServerFallback;
  o["tajwid_gold_score"] = static_cast<double>(tajwidGoldScore);
  o["tajwid_red_score"] = static_cast<double>(tajwidRedScore);
  return o;
}

namespace {

// The answer within kFetchLimit, or a TimeoutException; on the limit the request is cancelled so
// the shared client's retries stop too.
Task<HttpResponse> getWithinLimit(std::string url) {
  GPtr<GCancellable> cancel(g_cancellable_new());
  Timer stop(AppConfig::kFetchLimit, [c = cancel] { g_cancellable_cancel(c.get()); });
  HttpRequest req;
  req.method = "GET";
  req.url = std::move(url);
  // A raw pointer: `cancel` in this coroutine's frame keeps the object alive until the send has
  // been awaited.
  req.cancellable = cancel.get();
  co_return co_await withTimeout(net().send(std::move(req)), AppConfig::kFetchLimit);
}

}  // namespace

Task<HttpResponse> AppConfig::request() { return getWithinLimit(serviceUrl("/app/config")); }

Task<std::optional<AppConfig>> AppConfig::fetch(std::shared_ptr<Prefs> prefs, std::shared_ptr<RemoteConfig> into) {
  return fetch(std::move(prefs), std::move(into), request());
}

Task<std::optional<AppConfig>> AppConfig::fetch(std::shared_ptr<Prefs> prefs, std::shared_ptr<RemoteConfig> into,
                                                Task<HttpResponse> answer) {
  bool fetched = false;
  std::optional<AppConfig> result;
  try {
    if (!prefs) throw StateError("no preference store");
    HttpResponse r = co_await std::move(answer);
    if (r.status == 200) {
      std::string body = r.text();
      AppConfig config = fromJson(json::asObject(json::parse(body), "app config"));
      // Only a readable document is cached, so the cache always holds the last good one.
      co_await prefs->setString(kAppConfigKey, body);
      // Reached only after the save: if that throws, `into` isn't set here and the cached copy is
      // used instead.
      if (into) into->current = config;
      result = std::move(config);
      fetched = true;
    }
  } catch (...) {
  }
  // The fallback sits outside the handler because C++ forbids co_await inside a catch block.
  if (fetched) co_return result;
  co_return co_await cached(std::move(prefs), std::move(into));
}

Task<std::optional<AppConfig>> AppConfig::cached(std::shared_ptr<Prefs> prefs, std::shared_ptr<RemoteConfig> into) {
  try {
    if (!prefs) co_return std::nullopt;
    auto text = prefs->getString(kAppConfigKey);
    if (!text) co_return std::nullopt;
    AppConfig config = fromJson(json::asObject(json::parse(*text), "app config"));
    if (into) into->current = config;
    co_return config;
  } catch (...) {
    co_return std::nullopt;
  }
}

Task<void> AppConfig::openStore(std::function<bool(const std::string& url)> open) {
  // An empty std::function would throw when called, hence the test; the handler's answer is
  // dropped.
  if (open) (void)open(baseUrl());
  co_return;
}

bool isUpdateForced(const std::optional<AppConfig>& config, std::int64_t appBuild) {
  // With minBuild 120, build 119 is forced and build 120 is not.
  return config && appBuild >= 1 && config->minBuild >= 1 && appBuild < config->minBuild;
}

}  // namespace td
