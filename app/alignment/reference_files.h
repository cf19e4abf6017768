#pragma once
// Shared plumbing of the phoneme and tajwid reference files: where they are stored and how they are
// downloaded (a plain libsoup client of their own: no session headers, no retries).
#include <chrono>
#include <optional>
#include <string>

#include "core/task.h"

namespace td::reference {

inline constexpr std::chrono::seconds kDownloadLimit{120};

// The stored file's full path in the application-support directory.
std::string storedPath(const std::string& fileName);

// The whole file as text; nullopt when there is no file there. Throws when it cannot be read.
Task<std::optional<std::string>> readStored(std::string path);
void removeStored(const std::string& path);
// Replaces the stored file (written under a temporary name, then renamed).
void writeStored(const std::string& path, const std::string& text);

// GET url; the whole answer must arrive within `limit` (TimeoutException otherwise). A status other
// than 200 fails with ApiStatusException(status, failPrefix + " (" + status + ")").
Task<std::string> fetchText(std::string url, std::string failPrefix,
                            std::chrono::milliseconds limit = kDownloadLimit);

// Strict decimal integer (optional '-', digits only, within range); nullopt otherwise.
std::optional<long long> parseDecimalKey(const std::string& key);

}  // namespace td::reference
