/*
 * Measures and forwards the microphone stream of one session. start() registers two callbacks with
 * the plug-in, onChunk() updates the meter values and then passes the bytes on, and stop() or the
 * destructor cuts the link. A shared flag, owned jointly by the object and the callbacks, decides
 * whether a late delivery may still touch the object.
 */
#include "audio/session_recorder.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"

namespace td {

SessionRecorder::SessionRecorder(embed::AudioRecorder* recorder, ChunkCallback callback)
    : callback_(std::move(callback)), recorder_(recorder) {}

SessionRecorder::~SessionRecorder() {
  // A screen that goes away without stop() must not leave the plug-in calling into freed memory.
  if (!stopped_ && recorder_ && subscribed_) recorder_->stop();
  if (subscribed_) *subscribed_ = false;
}

Task<void> SessionRecorder::start() {
  stopped_ = false;
  if (!recorder_) throw StateError("perekam audio tidak tersedia");
  // Cancels the callbacks of an earlier start, so two subscriptions never feed the meter at once.
  if (subscribed_) *subscribed_ = false;
  // The callbacks hold their own share of this flag and test it before using this, so the test
  // works even after the recorder object is gone.
  auto subscribed = std::make_shared<bool>(true);
  subscribed_ = subscribed;
  std::string error;
  const bool ok = recorder_->start(
      [this, subscribed](const Bytes& bytes) {
        if (*subscribed) onChunk(bytes);
      },
      [this, subscribed](const std::string& message) {
        if (*subscribed && onCaptureError_) onCaptureError_(message);
      },
      &error);
  if (!ok) {
    *subscribed = false;
    subscribed_.reset();
    throw Exception(error.empty() ? std::string("perekam audio gagal dimulai") : error);
  }
  co_return;
}

Task<void> SessionRecorder::stop() {
  if (stopped_) co_return;
  stopped_ = true;
  auto* recorder = std::exchange(recorder_, nullptr);
  try {
    // Cleared before the plug-in is stopped, so chunks delivered during the stop are already
    // ignored.
    if (subscribed_) *subscribed_ = false;
    subscribed_.reset();
    if (recorder) recorder->stop();  // also after capture ended by itself: the plug-in lets go
  } catch (...) {
    // Errors while stopping are of no use to the session that is ending.
  }
  co_return;
}

void SessionRecorder::onChunk(const Bytes& bytes) {
  if (stopped_) return;
  // Two bytes make a sample. An odd last byte is left out of the measuring but still forwarded.
  const std::size_t n = bytes.size() / 2;
  if (n == 0) return;

  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Low byte first: 00 40 is 0x4000, or 16384, which scales to 0.5.
    const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i]) |
                                                  (static_cast<std::uint16_t>(bytes[2 * i + 1]) << 8));
    const double x = sample / 32768.0;
    sum += x * x;
  }
  const double rms = std::sqrt(sum / static_cast<double>(n));

  const bool isVoiced = rms > voicedRms;
  voiced.set(isVoiced);
  // Counts whole milliseconds per chunk: 1600 samples add 100. The division drops any fraction.
  if (isVoiced) voicedMs_ += static_cast<std::int64_t>(n) * 1000 / sampleRate;

  // The floor keeps silence from reaching log10(0); it corresponds to -120 dB.
  const double db = 20 * std::log10(std::clamp(rms, rmsFloor, 1.0));
  // Maps -55..-15 dB onto 0..1. An rms of 0.1 is -20 dB, so (-20 + 55) / 40 = 0.875.
  const double target = std::clamp((db - levelMinDb) / (levelMaxDb - levelMinDb), 0.0, 1.0);
  // Rises at once but falls by a quarter of the gap per chunk: from 0.8 with a target of 0 the
  // level goes to 0.6.
  smoothed_ = target > smoothed_ ? target : 0.75 * smoothed_ + 0.25 * target;
  level.set(smoothed_);

  if (callback_) callback_(bytes);
}

Task<bool> requestMicPermission(embed::AudioRecorder* recorder) {
  if (!recorder) co_return false;
  co_return recorder->hasPermission();
}

}  // namespace td
