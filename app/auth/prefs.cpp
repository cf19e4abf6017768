#include "auth/prefs.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "auth/secret_store.h"
#include "core/atomic_file.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/log.h"
#include "core/task.h"

namespace td {

namespace {

constexpr const char* kTokenKey = "tadarima_token";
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

struct Prefs::Impl {
  std::string dir;
  std::string path;
  Secrets mode = Secrets::kAuto;
  std::map<std::string, Value> values;  // the file's keys
  bool secretService = false;           // the token lives in the Secret Service
  std::optional<std::string> token;     // its value, when it lives there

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
    const json::Json doc = json::parse(data);
    for (const auto& [k, v] : json::asObject(doc, "preferences").items()) {
      if (v.is_string()) values[k] = v.get<std::string>();
      else if (v.is_boolean()) values[k] = v.get<bool>();
      else if (v.is_number_integer()) values[k] = v.get<std::int64_t>();
      // Values of kinds we never write are dropped.
    }
  }

  void flush() {
    json::Json doc = json::Json::object();
    for (const auto& [k, v] : values) std::visit([&](const auto& x) { doc[k] = x; }, v);
    writeFileAtomically(path, doc.dump(), 0600);
  }

  const Value* find(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
  }

  template <typename T>
  std::optional<T> get(const std::string& key) const {
    if (key == kTokenKey && secretService) {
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
    std::optional<Value> before;
    if (old != values.end()) before = old->second;
    values[key] = std::move(v);
    try {
      flush();
    } catch (...) {
      if (before) values[key] = *before;
      else values.erase(key);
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

Task<void> Prefs::moveTokenIn(std::shared_ptr<Impl> impl, std::string fileToken) {
  const bool stored = co_await secret::store(kTokenKey, fileToken);
  const Value* now = impl->find(kTokenKey);
  const bool unchanged = !impl->secretService && now && std::holds_alternative<std::string>(*now) &&
                         std::get<std::string>(*now) == fileToken;
  if (!stored) {
    warnFallbackOnce();
    co_return;
  }
  if (!unchanged) {
    // Signed out or in again meanwhile: the copy just stored must not outlive that.
    co_await secret::clear(kTokenKey);
    co_return;
  }
  impl->secretService = true;
  impl->token = fileToken;
  try {
    impl->removeFromFile(kTokenKey);
  } catch (const std::exception& e) {
    logLine("[prefs]", std::string("the sign-in stays in the preference file too: ") + e.what());
  }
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
    auto found = co_await secret::lookup(kTokenKey);
    if (found.answered) {
      // A token left in the file from a time without the Secret Service moves there: it is the
      // newest one written. Storing may wait on a keyring prompt, so it happens in the background
      // and the file serves the token until the move is done.
      if (const Value* v = impl->find(kTokenKey); v && std::holds_alternative<std::string>(*v)) {
        spawn(moveTokenIn(impl, std::get<std::string>(*v)), "[prefs]");
      } else {
        impl->secretService = true;
        impl->token = found.value;
      }
    } else {
      warnFallbackOnce();
    }
  }
  co_return std::make_shared<Prefs>(impl);
}

bool Prefs::containsKey(const std::string& key) const {
  if (key == kTokenKey && impl_->secretService) return impl_->token.has_value();
  return impl_->find(key) != nullptr;
}

std::optional<std::string> Prefs::getString(const std::string& key) const { return impl_->get<std::string>(key); }
std::optional<std::int64_t> Prefs::getInt(const std::string& key) const { return impl_->get<std::int64_t>(key); }
std::optional<bool> Prefs::getBool(const std::string& key) const { return impl_->get<bool>(key); }

Task<void> Prefs::setString(std::string key, std::string value) {
  auto impl = impl_;
  if (key == kTokenKey && impl->secretService) {
    if (co_await secret::store(key, value)) {
      impl->token = std::move(value);
      co_return;
    }
    // The Secret Service stopped answering: keep the session in the file from now on.
    impl->secretService = false;
    impl->token.reset();
    warnFallbackOnce();
  }
  impl->setInFile(key, std::move(value));
}

Task<void> Prefs::setInt(std::string key, std::int64_t value) {
  if (key == kTokenKey && impl_->secretService) throw StateError("preference " + key + " holds a String");
  impl_->setInFile(key, value);
  co_return;
}

Task<void> Prefs::setBool(std::string key, bool value) {
  if (key == kTokenKey && impl_->secretService) throw StateError("preference " + key + " holds a String");
  impl_->setInFile(key, value);
  co_return;
}

Task<void> Prefs::remove(std::string key) {
  auto impl = impl_;
  if (key == kTokenKey && impl->secretService) {
    if (!co_await secret::clear(key)) throw Exception("Cannot remove the sign-in from the Secret Service");
    impl->token.reset();
  }
  impl->removeFromFile(key);
}

bool Prefs::tokenInSecretService() const { return impl_->secretService; }
std::string Prefs::filePath() const { return impl_->path; }

}  // namespace td
