#pragma once
// Self-update of the running AppImage with `appimageupdatetool`: asked at every start whether a
// newer image is published, and if so allowed to overwrite the image file in place, so the next
// start runs the new version. Nothing is shown: every outcome is a log line or nothing.
#include <optional>
#include <string>
#include <vector>

#include "core/task.h"

namespace td {

// One finished run of a child process.
struct ToolRun {
  int exitStatus = -1;  // -1 when it did not exit normally (killed by a signal)
  std::string out;
  std::string err;
};

// Runs argv (argv[0] a path, or a name looked up on the search path) with the application's
// environment plus APPIMAGE_EXTRACT_AND_RUN=1, collecting its output. Raises Exception when it
// cannot be started.
Task<ToolRun> runUpdateTool(std::vector<std::string> argv);

class LinuxAutoUpdate {
public:
  // Never fails; see the file comment.
  static Task<void> checkInBackground();
  // "$APPDIR/usr/bin/appimageupdatetool" (when APPDIR is set), then "appimageupdatetool" on the
  // search path: the first whose "--version" exits with 0 or 1.
  static Task<std::optional<std::string>> findTool();
  // The candidates in the order they are tried.
  static std::vector<std::string> toolCandidates();
};

class DesktopAutoUpdate {
public:
  // Nothing to do on this platform.
  static Task<void> init() { co_return; }
};

}  // namespace td
