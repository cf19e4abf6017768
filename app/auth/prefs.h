#pragma once
// The persistent key-value preference store. Values are typed (text, integer, boolean); reading a
// key that holds another type fails with a StateError.
//
// Every key lives in one JSON file, written atomically (temporary file, fsync, rename; the file
// mode 0600, its folder 0700), except `tadarima_token`, which lives in the Secret Service
// (libsecret). The token is looked up once when the store opens and then kept in memory; writes go
// through to the Secret Service. Where no Secret Service answers, the token stays in the file and
// one warning is logged. A token found in the file while the Secret Service answers is moved there.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/task.h"

namespace td {

class Prefs {
public:
  enum class Secrets {
    kAuto,  // use the Secret Service when it answers, else the file
    kOff,   // file only, no D-Bus at all (tests of other areas), no warning
  };
  struct Options {
    // The folder of the file "preferences.json"; empty: the application-support directory.
    std::string dir;
    Secrets secrets = Secrets::kAuto;
  };
  using Value = std::variant<std::string, std::int64_t, bool>;

  // Opens the store (reads the file, looks the token up). A failure to read or parse an existing
  // file fails the open.
  static Task<std::shared_ptr<Prefs>> open(Options options);
  static Task<std::shared_ptr<Prefs>> open() { return open(Options{}); }

  bool containsKey(const std::string& key) const;
  std::optional<std::string> getString(const std::string& key) const;
  std::optional<std::int64_t> getInt(const std::string& key) const;
  std::optional<bool> getBool(const std::string& key) const;

  // Each completes when stored; a failed write reaches the caller.
  Task<void> setString(std::string key, std::string value);
  Task<void> setInt(std::string key, std::int64_t value);
  Task<void> setBool(std::string key, bool value);
  Task<void> remove(std::string key);

  // Where the token is kept now (tests, diagnostics).
  bool tokenInSecretService() const;
  std::string filePath() const;

  struct Impl;
  explicit Prefs(std::shared_ptr<Impl> impl);
  ~Prefs();

private:
  static Task<void> moveTokenIn(std::shared_ptr<Impl> impl, std::string fileToken);
  std::shared_ptr<Impl> impl_;
};

}  // namespace td
