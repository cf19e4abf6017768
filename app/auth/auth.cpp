/*
 * Keeps the session in the preference store and derives request headers from it. load() opens the
 * store and sets the global build number; the getters then read the store on each call, so headers
 * follow the latest save or logout. postJson is the checked POST whose answers can go to
 * saveSession, which validates them before writing.
 */
#include "auth/auth.h"

#include <charconv>

namespace td {

std::int64_t appBuild = 0;

// Two steps are needed: the outer macro expands its argument before the inner one quotes it. With
// TD_APP_BUILD defined as 42 the result is "42", not "TD_APP_BUILD".
#define TD_STR2(x) #x
#define TD_STR(x) TD_STR2(x)

std::int64_t parseBuildNumber(std::string_view text) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // The whole text must be consumed: "42" gives 42, while "42b", an empty text and an overflowing
  // number give 0.
  if (text.empty() || ec != std::errc() || ptr != end) return 0;
  return v;
}

Task<Auth> Auth::load() { return load(Prefs::Options{}); }

Task<Auth> Auth::load(Prefs::Options options) {
  auto prefs = co_await Prefs::open(std::move(options));
  // The build number is the build's own; any text that is not an integer gives 0.
  appBuild = parseBuildNumber(TD_STR(TD_APP_BUILD));
  co_return Auth(std::move(prefs));
}

std::optional<std::string> Auth::token() const { return prefs_->getString(kTokenKey); }
std::optional<std::int64_t> Auth::userId() const { return prefs_->getInt(kUidKey); }
std::optional<std::string> Auth::name() const { return prefs_->getString(kNameKey); }
// A missing entry counts as not ready, which is also the state after logout.
bool Auth::assetsReady() const { return prefs_->getBool(kAssetsReadyKey).value_or(false); }

Task<void> Auth::setAssetsReady() { return prefs_->setBool(kAssetsReadyKey, true); }
Task<void> Auth::updateLocalName(std::string name) { return prefs_->setString(kNameKey, std::move(name)); }

Headers Auth::authHeader() const {
  Headers h;
  if (auto t = token()) h["Authorization"] = "Bearer " + *t;
  // A build number of 0 means unknown, so the header is left out rather than sent as 0.
  if (appBuild > 0) h["x-app-build"] = std::to_string(appBuild);
  return h;
}

Headers Auth::jsonHeaders() const {
  Headers h = authHeader();
  h["Content-Type"] = "application/json";
  return h;
}

Headers Auth::jsonOnlyHeaders() { return Headers{{"Content-Type", "application/json"}}; }

Task<void> Auth::save(std::string token, std::int64_t userId, std::string name) {
  // A copy in the coroutine frame, so the writes after a suspension do not go through this.
  auto prefs = prefs_;
  co_await prefs->setString(kTokenKey, std::move(token));
  co_await prefs->setInt(kUidKey, userId);
  co_await prefs->setString(kNameKey, std::move(name));
}

// Extracts token and id first and writes last: a missing required field throws before the store
// changes. Only the name has a fallback.
Task<void> Auth::saveSession(const json::Json& answer) {
  const json::Json& o = json::asObject(answer, "session");
  const json::Json user = json::req<json::Object>(o, "user");
  std::string token = json::req<json::Text>(o, "token");
  const std::int64_t id = json::req<json::Int>(user, "id");
  std::string name = json::get<json::Text>(user, "name", "Pengguna");
  co_await save(std::move(token), id, std::move(name));
}

Task<void> Auth::logout() {
  auto prefs = prefs_;
  co_await prefs->remove(kTokenKey);
  co_await prefs->remove(kUidKey);
  co_await prefs->remove(kNameKey);
  // The readiness mark goes with the session, so assetsReady() is false until setAssetsReady() is
  // called again.
  co_await prefs->remove(kAssetsReadyKey);
}

Exception Auth::err(const HttpResponse& answer) { return Exception(failureMessage(answer)); }

Task<json::Json> Auth::postJson(std::string path, json::Json body, bool withAuth) const {
  Headers headers = withAuth ? jsonHeaders() : jsonOnlyHeaders();
  const std::string text = body.dump();
  auto r = co_await net().post(serviceUrl(path), std::move(headers), text);
  if (r.status != 200) throw err(r);
  json::Json v = r.json();
  // Rejects a 200 answer that is not a JSON object, so callers can read keys from the result
  // directly.
  json::asObject(v, path);
  co_return v;
}

}  // namespace td
