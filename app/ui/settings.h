#pragma once
// The two user choices kept in "settings.json" in the application-support directory, and the
// address of the remote alignment WebSocket. One `Settings` per context (ui/app_context.h): the
// frame's is loaded at start, a test builds its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/completer.h"
#include "core/task.h"

namespace td {

enum class EngineMode { onDevice, server };

// The name stored in the file: "onDevice" / "server".
std::string_view engineModeName(EngineMode mode);
// The text form: "EngineMode." + the name.
std::string toString(EngineMode mode);

// Made with std::make_shared: a write in flight keeps it.
class Settings : public std::enable_shared_from_this<Settings> {
public:
  // How a save reaches the disk (replacing the whole file atomically by default; tests hold writes).
  using Writer = std::function<Task<void>(std::string path, std::string text)>;

  // `file`: where the values live (none: the application-support directory + "/settings.json",
  // looked up at each load and save).
  explicit Settings(std::optional<std::string> file = std::nullopt, Writer writer = nullptr);

  EngineMode engine = EngineMode::onDevice;
  // true: the explorer lists groups as a grid of cards.
  bool exploreGrid = false;

  // Reads the file into the values. Never fails: a missing or bad file leaves them as they are
  // (what was read before a fault stays set).
  Task<void> load();
  // Writes the values, one write at a time: a save while another is on its way waits for it and
  // then writes the values current then, so the newest values are the last to land. A write that
  // started after this call and succeeded covers it. File-system errors reach the caller.
  Task<void> save();
  std::string file() const;

  // The file's content for the current values: {"engine":"onDevice","exploreGrid":false}.
  std::string encode() const;
  // Applies a file's text to the values by the load rules; throws on the faults that end a load.
  void apply(std::string_view text);

private:
  std::optional<std::string> file_;
  Writer writer_;
  std::uint64_t asked_ = 0;    // save() calls so far
  std::uint64_t covered_ = 0;  // the calls that a write which landed covers
  std::optional<Future<>> writing_;
};

// The base URL with its first "https://" made "wss://", then its first "http://" made "ws://",
// plus "/align". Raises FormatException when that is not a valid address.
std::string wsAlignUri();

}  // namespace td
