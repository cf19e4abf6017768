#pragma once
// A preference file that cannot be read as one (cut short, not JSON, not an object). The start sets
// it aside under a new name, never deleting it, and goes on with an empty store: signed out.
#include <string>

#include "core/errors.h"

namespace td {

class CorruptPrefsFile : public Exception {
public:
  CorruptPrefsFile(std::string path, const std::string& reason)
      : Exception("preference file " + path + " cannot be read: " + reason), path_(std::move(path)) {}
  const std::string& path() const noexcept { return path_; }

private:
  std::string path_;
};

// Renames `path` to "<path>.corrupt-<epoch ms>" (a further "-<n>" if that name is taken) and gives
// the new path. Fails with Exception naming the path and the system's reason.
std::string setAsideCorruptPrefs(const std::string& path);

}  // namespace td
