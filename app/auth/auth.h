#pragma once
// The signed-in session. `Auth` is a small handle on the preference store: it keeps nothing of its
// own, every getter reads the store anew, and copies share the same store.
//
// The account operations (sign-in, registration, account changes) live in app/api as functions
// taking an `Auth&`; `Auth.err` and `Auth.postJson` are here.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "auth/prefs.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/task.h"
#include "net/net.h"

namespace td {

// The application's build number; 0 until Auth::load sets it, and 0 when it cannot be read.
extern std::int64_t appBuild;
// Parses a build number text: a decimal integer, else 0 ("42" → 42; "" and "1.0" → 0).
std::int64_t parseBuildNumber(std::string_view text);

inline constexpr const char* kTokenKey = "tadarima_token";
inline constexpr const char* kUidKey = "tadarima_uid";
inline constexpr const char* kNameKey = "tadarima_name";
inline constexpr const char* kAssetsReadyKey = "tadarima_assets_ready";

class Auth {
public:
  // Opens the preference store and sets appBuild from the build. The first thing start-up awaits.
  static Task<Auth> load();
  // Tests: a store in `options.dir` (Prefs::Secrets::kOff keeps D-Bus out of it).
  static Task<Auth> load(Prefs::Options options);
  explicit Auth(std::shared_ptr<Prefs> prefs) : prefs_(std::move(prefs)) {}

  Prefs& prefs() const { return *prefs_; }
  std::shared_ptr<Prefs> sharedPrefs() const { return prefs_; }

  std::optional<std::string> token() const;
  bool isLoggedIn() const { return token().has_value(); }
  std::optional<std::int64_t> userId() const;
  std::optional<std::string> name() const;
  bool assetsReady() const;  // false when absent

  Task<void> setAssetsReady();
  Task<void> updateLocalName(std::string name);

  // A new map on every call: "Authorization": "Bearer <token>" when a token is stored,
  // "x-app-build": appBuild in decimal when it is above 0.
  Headers authHeader() const;
  // authHeader() plus "Content-Type": "application/json".
  Headers jsonHeaders() const;
  // "Content-Type": "application/json" alone (the requests that carry no session header).
  static Headers jsonOnlyHeaders();

  // Stores token, user id, name, in that order, each write awaited.
  Task<void> save(std::string token, std::int64_t userId, std::string name);
  // {"token": text, "user": {"id": integer, "name": text or null ("Pengguna")}}: all read before
  // the first write, so a malformed answer stores nothing (json::ParseError).
  Task<void> saveSession(const json::Json& answer);
  // Removes token, uid, name and the assets flag, in that order.
  Task<void> logout();

  // The plain failure of an answer: Exception(failureMessage(answer)); the caller throws it.
  static Exception err(const HttpResponse& answer);
  // POST baseUrl() + path through net() with the JSON text of `body`; with `withAuth` the session
  // headers, else only "Content-Type". 200: the answer's JSON object; other statuses throw err().
  Task<json::Json> postJson(std::string path, json::Json body, bool withAuth = false) const;

  static std::string baseUrl() { return td::baseUrl(); }

private:
  std::shared_ptr<Prefs> prefs_;
};

}  // namespace td
