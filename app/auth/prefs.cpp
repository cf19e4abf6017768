#include "auth/prefs.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <tuple>

#include "auth/corrupt_prefs.h"
#include "auth/secret_store.h"
#include "core/atomic_file.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/log.h"
#include "core/task.h"

namespace td {

namespace {

constexpr const char* kTokenPref = "tadarima_token";
// Where the token is, kept in the file beside the values: "keyring", "file" (the Secret Service
// did not take it: not asked again until the next sign-in) or "none".
constexpr const char* kPlaceKey = "tadarima_token_place";
constexpr const char* kFileName = "preferences.json";

std::string defaultDir() { return std::string(g_get_user_data_dir()) + "/" + TD_APP_ID; }

void warnFallbackOnce() {
  static bool warned = false;
  if (warned) return;
  warned = true;
  logLine("[prefs]", "Secret Service unavailable: the sign-in is kept in the preference file");
}

[[noreturn]] void ioFail(const std::string& what, const std::string& path, int err) {
  throw Exception(what + " " + path + ": " + std::strerror(err));
}

const char* typeName(const Prefs::Value& v) {
  if (std::holds_alternative<std::string>(v)) return "String";
  if (std::holds_alternative<std::int64_t>(v)) return "int";
  return "bool";
}

}  // namespace

enum class TokenPlace { none, pending, keyring, file };

struct Prefs::Impl {
  std::string dir;
  std::string path;
  Secrets mode = Secrets::kAuto;
  std::map<std::string, Value> values;  // the file's keys (with kAuto, without the token)
  // With kAuto the token lives here; `place` says where its lasting copy is (pending: a background
  // store is under way and nothing holds it yet).
  std::optional<std::string> token;
  TokenPlace place = TokenPlace::none;
  std::string placeRead;        // the place noted in the file when it was opened
  bool keyringMayHold = false;  // a removal must also clear the Secret Service
  // The token's generation and the one the Secret Service was last brought to.
  std::uint64_t wanted = 0, synced = 0;
  bool syncing = false;

  void load() {
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) ioFail("Cannot create", dir, errno);
    ::chmod(dir.c_str(), 0700);
    gchar* text = nullptr;
    gsize len = 0;
    GError* err = nullptr;
    if (!g_file_get_contents(path.c_str(), &text, &len, &err)) {
      const bool missing = g_error_matches(err, G_FILE_ERROR, G_FILE_ERROR_NOENT);
      std::string msg = err->message;
      g_error_free(err);
      if (missing) return;
      throw Exception("Cannot read preferences: " + msg);
    }
    std::string data(text, len);
    g_free(text);
    json::Json doc;
    try {
      doc = json::asObject(json::parse(data), "preferences");
    } catch (const std::exception& e) {
      throw CorruptPrefsFile(path, e.what());
    }
    for (const auto& [k, v] : doc.items()) {
      if (v.is_string())
        values[k] = v.get<std::string>();
      else if (v.is_boolean())
        values[k] = v.get<bool>();
      else if (v.is_number_integer())
        values[k] = v.get<std::int64_t>();
      // Values of kinds we never write are dropped.
    }
    if (mode != Secrets::kAuto) return;
    if (auto it = values.find(kTokenPref); it != values.end() && std::holds_alternative<std::string>(it->second)) {
      token = std::get<std::string>(it->second);
      values.erase(it);
    }
    if (auto it = values.find(kPlaceKey); it != values.end()) {
      if (std::holds_alternative<std::string>(it->second)) placeRead = std::get<std::string>(it->second);
      values.erase(it);
    }
  }

  void flush() {
    json::Json doc = json::Json::object();
    for (const auto& [k, v] : values) std::visit([&](const auto& x) { doc[k] = x; }, v);
    if (mode == Secrets::kAuto) {
      if (place == TokenPlace::file && token) doc[kTokenPref] = *token;
      doc[kPlaceKey] = place == TokenPlace::keyring ? "keyring" : place == TokenPlace::file ? "file" : "none";
    }
    writeFileAtomically(path, doc.dump(), 0600);
  }

  const Value* find(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
  }

  template <typename T>
  std::optional<T> get(const std::string& key) const {
    if (key == kTokenPref && mode == Secrets::kAuto) {
      if constexpr (std::is_same_v<T, std::string>) return token;
      if (token) throw StateError("preference " + key + " holds a String");
      return std::nullopt;
    }
    const Value* v = find(key);
    if (!v) return std::nullopt;
    if (!std::holds_alternative<T>(*v)) throw StateError("preference " + key + " holds a " + typeName(*v));
    return std::get<T>(*v);
  }

  void setInFile(const std::string& key, Value v) {
    auto old = values.find(key);
    // The file already holds it: every start stores the same remote configuration, and a rewrite
    // costs a sync to disk.
    if (old != values.end() && old->second == v) return;
    std::optional<Value> before;
    if (old != values.end()) before = old->second;
    values[key] = std::move(v);
    try {
      flush();
    } catch (...) {
      if (before)
        values[key] = *before;
      else
        values.erase(key);
      throw;
    }
  }

  // Sets the token and where it is, rewriting the file; a failed write leaves both as they were.
  void setToken(std::optional<std::string> next, TokenPlace nextPlace) {
    auto before = std::make_pair(token, place);
    token = std::move(next);
    place = nextPlace;
    try {
      flush();
    } catch (...) {
      std::tie(token, place) = before;
      throw;
    }
  }

  void removeFromFile(const std::string& key) {
    auto it = values.find(key);
    if (it == values.end()) return;
    Value before = it->second;
    values.erase(it);
    try {
      flush();
    } catch (...) {
      values[key] = before;
      throw;
    }
  }
};

void Prefs::tokenChanged(const std::shared_ptr<Impl>& impl) {
  ++impl->wanted;
  if (!impl->syncing) spawn(syncKeyring(impl), "[prefs]");
}

// Brings the Secret Service to the newest token, one call at a time, in the background: a store
// may wait on a keyring prompt for as long as its limit allows.
Task<void> Prefs::syncKeyring(std::shared_ptr<Impl> impl) {
  impl->syncing = true;
  while (impl->synced != impl->wanted) {
    const std::uint64_t gen = impl->wanted;
    const std::optional<std::string> want = impl->token;
    if (want) {
      impl->keyringMayHold = true;
      const bool stored = co_await secret::store(kTokenPref, *want);
      if (impl->wanted != gen) continue;  // signed out or in again meanwhile: the newer state decides
      if (!stored) warnFallbackOnce();
      try {
        impl->setToken(want, stored ? TokenPlace::keyring : TokenPlace::file);
      } catch (const std::exception& e) {
        logLine("[prefs]", std::string("the sign-in could not be noted in the preference file: ") + e.what());
      }
    } else {
      const bool cleared = co_await secret::clear(kTokenPref);
      if (impl->wanted != gen) continue;
      if (cleared)
        impl->keyringMayHold = false;
      else
        logLine("[prefs]", "the Secret Service did not remove the old sign-in");
    }
    impl->synced = gen;
  }
  impl->syncing = false;
}

Prefs::Prefs(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Prefs::~Prefs() = default;

Task<std::shared_ptr<Prefs>> Prefs::open(Options options) {
  auto impl = std::make_shared<Impl>();
  impl->dir = options.dir.empty() ? defaultDir() : options.dir;
  impl->path = impl->dir + "/" + kFileName;
  impl->mode = options.secrets;
  impl->load();

  if (impl->mode == Secrets::kAuto) {
    const std::string& noted = impl->placeRead;
    if (impl->token) {
      impl->place = TokenPlace::file;
      // A token left in the file by a version without this note moves to the Secret Service once, in
      // the background; one the Secret Service did not take stays until the next sign-in.
      if (noted != "file") tokenChanged(impl);
    } else if (noted == "keyring" || noted.empty()) {
      // The lookup never unlocks, so it cannot wait on a prompt.
      const auto found = co_await secret::lookup(kTokenPref);
      if (found.value) {
        impl->token = found.value;
        impl->place = TokenPlace::keyring;
        impl->keyringMayHold = true;
      } else if (found.locked) {
        impl->keyringMayHold = true;
        logLine("[prefs]", "the keyring is locked: signed out until the next sign-in");
      } else if (!found.answered && noted == "keyring") {
        logLine("[prefs]", "Secret Service unavailable: signed out until the next sign-in");
      }
    }
  }
  co_return std::make_shared<Prefs>(impl);
}

bool Prefs::containsKey(const std::string& key) const {
  if (key == kTokenPref && impl_->mode == Secrets::kAuto) return impl_->token.has_value();
  return impl_->find(key) != nullptr;
}

std::optional<std::string> Prefs::getString(const std::string& key) const { return impl_->get<std::string>(key); }
std::optional<std::int64_t> Prefs::getInt(const std::string& key) const { return impl_->get<std::int64_t>(key); }
std::optional<bool> Prefs::getBool(const std::string& key) const { return impl_->get<bool>(key); }

Task<void> Prefs::setString(std::string key, std::string value) {
  if (key == kTokenPref && impl_->mode == Secrets::kAuto) {
    // A sign-in: served from memory at once, stored in the background (a prompt may wait there).
    impl_->setToken(std::move(value), TokenPlace::pending);
    tokenChanged(impl_);
    co_return;
  }
  impl_->setInFile(key, std::move(value));
}

Task<void> Prefs::setInt(std::string key, std::int64_t value) {
  if (key == kTokenPref && impl_->mode == Secrets::kAuto) throw StateError("preference " + key + " holds a String");
  impl_->setInFile(key, value);
  co_return;
}

Task<void> Prefs::setBool(std::string key, bool value) {
  if (key == kTokenPref && impl_->mode == Secrets::kAuto) throw StateError("preference " + key + " holds a String");
  impl_->setInFile(key, value);
  co_return;
}

Task<void> Prefs::remove(std::string key) {
  if (key == kTokenPref && impl_->mode == Secrets::kAuto) {
    if (!impl_->token && impl_->place == TokenPlace::none && !impl_->keyringMayHold && !impl_->syncing) co_return;
    impl_->setToken(std::nullopt, TokenPlace::none);
    if (impl_->keyringMayHold || impl_->syncing) tokenChanged(impl_);
    co_return;
  }
  impl_->removeFromFile(key);
}

bool Prefs::tokenInSecretService() const { return impl_->place == TokenPlace::keyring; }
bool Prefs::keyringBusy() const { return impl_->syncing; }
std::string Prefs::filePath() const { return impl_->path; }

}  // namespace td
