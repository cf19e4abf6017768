#pragma once
// The two user choices kept in "settings.json" in the application-support directory, held in
// process-wide values, and the address of the remote alignment WebSocket.
#include <string>
#include <string_view>

#include "core/task.h"

namespace td {

enum class EngineMode { onDevice, server };

// The name stored in the file: "onDevice" / "server".
std::string_view engineModeName(EngineMode mode);
// The text form: "EngineMode." + the name.
std::string toString(EngineMode mode);

class Settings {
public:
  static inline EngineMode engine = EngineMode::onDevice;
  // true: the explorer lists groups as a grid of cards.
  static inline bool exploreGrid = false;

  // Reads the file into the values. Never fails: a missing or bad file leaves them as they are
  // (what was read before a fault stays set).
  static Task<void> load();
  // Writes the values current now, replacing the file atomically; file-system errors reach the caller.
  static Task<void> save();
  // The application-support directory + "/settings.json".
  static std::string file();

  // The file's content for the current values: {"engine":"onDevice","exploreGrid":false}.
  static std::string encode();
  // Applies a file's text to the values by the load rules; throws on the faults that end a load.
  static void apply(std::string_view text);
};

// The base URL with its first "https://" made "wss://", then its first "http://" made "ws://",
// plus "/align". Raises FormatException when that is not a valid address.
std::string wsAlignUri();

}  // namespace td
