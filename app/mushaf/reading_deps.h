#pragma once
// What a reading session reaches outside itself: the microphone, the phoneme tokens, the model, the
// tajwid reference and the two engines. real() is the application's; tests replace members.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <embed/host.h>

#include "alignment/alignment_engine.h"
#include "alignment/mushaf_tokens.h"
#include "alignment/remote_engine.h"
#include "alignment/tajwid_map.h"
#include "core/task.h"

namespace td {

struct ReadingDeps {
  std::function<embed::AudioRecorder*()> audioRecorder;
  std::function<Task<std::optional<MushafTokens>>()> loadTokens;
  std::function<bool()> modelReady;
  std::function<std::string()> modelFile;
  std::function<Task<std::optional<TajwidMap>>()> loadTajwid;
  std::function<Task<TajwidMap>()> downloadTajwid;
  std::function<std::shared_ptr<AlignmentEngine>(std::string modelPath, MushafTokens tokens,
                                                 std::optional<TajwidMap> tajwid)>
      onDeviceEngine;
  std::function<std::shared_ptr<AlignmentEngine>(std::string uri, RemoteAlignmentOptions options)> remoteEngine;
  // The address the remote engine connects to (wsAlignUri()).
  std::function<std::string()> alignUri;
  static ReadingDeps real();
};

}  // namespace td
