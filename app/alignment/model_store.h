#pragma once
// ModelStore: which speech-model file on the disk is in use, the resumable and verified download of
// the current model, and the background replacement of the earlier model. Its state is the set of
// files in the application-support directory; in memory it keeps only the model's name and the one
// download under way (every caller joins it: two downloads appending to one ".part" corrupt it).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/task.h"

namespace td {

// The name of the model in use, sent with every coverage upload: the model the speech-model worker
// loaded once it has reported one, else the file that ModelStore::file() chose last.
std::string modelVersion();

class ModelStore {
public:
  static constexpr const char* currentName = "zipformer_v3.int8.onnx";
  static constexpr const char* earlierName = "model.int8.onnx";
  static constexpr const char* remotePath = "/model/zipformer-v3/model.int8.onnx";
  static constexpr const char* currentVersion = "on-device-v3";
  static constexpr const char* earlierVersion = "on-device-v2";

  // fraction done (0 without a total), bytes received so far, total bytes (-1 when not stated).
  using Progress = std::function<void(double fraction, std::int64_t received, std::int64_t total)>;

  static std::string currentPath();
  static std::string earlierPath();
  static std::string partPath();

  // The model to use: the current one when present, else the earlier one when present, else the
  // current one's path although nothing is there. Sets the version that modelVersion() falls back on.
  static std::string file();
  static bool isReady();
  // The chosen file when ready; else downloads the current model (joining a download under way).
  static Task<std::string> ensure(Progress onProgress = {});
  // Replaces the earlier model by the current one; failures of the download are logged only.
  static Task<void> upgradeInBackground();

  // The worker reports the file its session was created from (nullopt when it has none any more).
  static void setLoadedModel(std::optional<std::string> path);
  static std::string versionFor(const std::string& path);

  // Where the model comes from: base URL + remotePath. Without a source set, the base URL follows
  // the service's rule (TADARIMA_BASE_URL when set and not empty, else the build's default).
  static void setBaseUrlSource(std::function<std::string()> source);
  // The SHA-256 the download must have (64 lowercase hex digits); the build's constant unless set.
  static void setExpectedDigest(std::optional<std::string> digest);
  static std::string expectedDigest();
  // Its length in bytes, which travels with the digest (0: not known); the build's constant unless
  // set. A download whose answer claims or sends more stops and its partial file is deleted.
  static void setExpectedSize(std::optional<std::int64_t> bytes);
  static std::int64_t expectedSize();

  // The SHA-256 of a file, read as a stream, as 64 lowercase hex digits.
  static Task<std::string> sha256OfFile(std::string path);
};

}  // namespace td
