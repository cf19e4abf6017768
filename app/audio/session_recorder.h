#pragma once
// SessionRecorder: the microphone of one reading session. Every chunk of 16-bit mono 16 kHz PCM from
// the embedding's recorder plug-in is measured (smoothed level for the meter, voiced flag, voiced
// time) and handed on unchanged to the chunk callback (the engine's feed).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <embed/host.h>

#include "core/observable.h"
#include "core/task.h"

namespace td {

class SessionRecorder {
public:
  using Bytes = std::vector<std::uint8_t>;
  using ChunkCallback = std::function<void(const Bytes&)>;

  static constexpr int sampleRate = 16000;
  static constexpr double voicedRms = 0.02;
  static constexpr double rmsFloor = 0.000001;
  static constexpr double levelMinDb = -55;
  static constexpr double levelMaxDb = -15;

  // `recorder` is the embedding's plug-in (nullptr when none is registered: start then fails). It
  // must outlive this object or the call of stop(), whichever comes first.
  SessionRecorder(embed::AudioRecorder* recorder, ChunkCallback callback);
  ~SessionRecorder();
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;

  // Starts capture; fails with the platform's message when it cannot start.
  Task<void> start();
  // Effective once: ends capture and lets go of the recorder; chunks delivered later are dropped.
  Task<void> stop();

  // Called for every chunk of the stream (public so the measuring can be driven directly).
  void onChunk(const Bytes& bytes);

  // Called once when the platform reports that capture failed or ended.
  void setOnCaptureError(std::function<void(const std::string&)> fn) { onCaptureError_ = std::move(fn); }

  Observable<double> level{0.0};
  Observable<bool> voiced{false};
  std::int64_t voicedMs() const { return voicedMs_; }
  bool stopped() const { return stopped_; }

private:
  ChunkCallback callback_;
  embed::AudioRecorder* recorder_;
  std::shared_ptr<bool> subscribed_;  // the stream subscription: false once cancelled
  std::function<void(const std::string&)> onCaptureError_;
  double smoothed_ = 0;
  std::int64_t voicedMs_ = 0;
  bool stopped_ = false;
};

// Whether the application may use the microphone: asks the recorder plug-in (false without one).
Task<bool> requestMicPermission(embed::AudioRecorder* recorder);

}  // namespace td
