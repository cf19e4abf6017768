#pragma once
// The persistent key-value preference store. Values are typed (text, integer, boolean); reading a
// key that holds another type fails with a StateError.
//
// Every key lives in one JSON file, written atomically (temporary file, fsync, rename; the file
// mode 0600, its folder 0700), except `tadarima_token`, which lives in the Secret Service
// (libsecret). Nothing waits on the Secret Service on the way to a frame: the token serves from
// memory, a new one is stored in the background, and the store never looks it up behind a prompt.
// Where no Secret Service takes it (none answers, or its prompt is dismissed or times out) the
// token goes to the file, with one logged warning, and the store does not try the Secret Service
// again until the next sign-in. The file notes where the token is, so a start knows without asking.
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
  // file fails the open; a file whose content is not a preference document fails it with
  // CorruptPrefsFile (auth/corrupt_prefs.h), naming the file.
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

  // Where the token is kept now (tests, diagnostics): the Secret Service holds it; a background
  // store or removal is under way.
  bool tokenInSecretService() const;
  bool keyringBusy() const;
  std::string filePath() const;

  struct Impl;
  explicit Prefs(std::shared_ptr<Impl> impl);
  ~Prefs();

private:
  static Task<void> syncKeyring(std::shared_ptr<Impl> impl);
  static void tokenChanged(const std::shared_ptr<Impl>& impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace td
