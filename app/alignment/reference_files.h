#pragma once
// Shared plumbing of the phoneme and tajwid reference files: where they are stored and how they are
// downloaded (a plain libsoup client of their own: no session headers, no retries).
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/completer.h"
#include "core/scheduler.h"
#include "core/task.h"

namespace td::reference {

inline constexpr std::chrono::seconds kDownloadLimit{120};

// The stored file's full path in the application-support directory.
std::string storedPath(const std::string& fileName);

// The whole file as text; nullopt when there is no file there. Throws when it cannot be read.
std::optional<std::string> readStored(const std::string& path);
void removeStored(const std::string& path);

// Runs `fn` on a thread of its own and resumes on the main context with its result (or failure):
// reading and parsing a reference takes tens of milliseconds the UI thread should not spend.
template <typename T>
Task<T> offMain(std::function<T()> fn) {
  Completer<std::shared_ptr<T>> done;
  std::thread([fn = std::move(fn), done]() mutable {
    try {
      auto value = std::make_shared<T>(fn());
      postToMain([done, value]() mutable { done.complete(std::move(value)); });
    } catch (...) {
      auto error = std::current_exception();
      postToMain([done, error]() mutable { done.completeError(error); });
    }
  }).detach();
  std::shared_ptr<T> value = co_await done.future();
  co_return std::move(*value);
}

// The stored file parsed by `parse`; nothing when there is none; a file that cannot be read or
// parsed is deleted and gives nothing.
template <typename T>
Task<std::optional<T>> loadStored(std::string fileName, T (*parse)(std::string_view)) {
  const std::string path = storedPath(fileName);
  // A named function object: GCC 12 mishandles lambda temporaries inside a co_await operand.
  std::function<std::optional<T>()> work = [path, parse]() -> std::optional<T> {
    try {
      auto text = readStored(path);
      if (!text) return std::nullopt;
      return parse(*text);
    } catch (...) {
      removeStored(path);
      return std::nullopt;
    }
  };
  co_return co_await offMain<std::optional<T>>(std::move(work));
}
// Replaces the stored file (written under a temporary name, then renamed).
void writeStored(const std::string& path, const std::string& text);

// The most of a reference download kept in memory: the phoneme reference is about 1.7 MB.
inline constexpr std::size_t kBodyLimit = std::size_t(8) << 20;

// GET url; the whole answer must arrive within `limit` (TimeoutException otherwise). A status other
// than 200 fails with ApiStatusException(status, failPrefix + " (" + status + ")"). A body above
// `maxBytes` fails with ResponseTooLarge: at once when its Content-Length says so, else as soon as
// it grows past it.
Task<std::string> fetchText(std::string url, std::string failPrefix, std::chrono::milliseconds limit = kDownloadLimit,
                            std::size_t maxBytes = kBodyLimit);

// Strict decimal integer (optional '-', digits only, within range); nullopt otherwise.
std::optional<long long> parseDecimalKey(const std::string& key);

}  // namespace td::reference
