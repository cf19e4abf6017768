#pragma once
// The aligners of a session's pages. A turn hands the page's aligner on as the previous page's: it
// goes on hearing the audio that came before the turn (what the worker still held, and the frames
// its lag had not decided), then it is flushed, so the words said just before the turn are
// reported. The new page's aligner hears every frame from the turn on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "alignment/ctc_chunk.h"
#include "alignment/online_aligner.h"
#include "alignment/word_hit.h"

namespace td {

class PageAligners {
public:
  // Frames past the turn's audio that the previous page still hears: the last sounds of a word
  // said as the page turned, and the model's look-ahead.
  static constexpr int kTurnFrames = 10;
  // One model frame: 40 ms of 16 kHz 16-bit audio.
  static constexpr std::size_t kBytesPerFrame = 1280;

  bool empty() const { return !current_; }
  bool turning() const { return previous_ != nullptr; }

  // `next` takes over; the turn's audio ends with frame `turnFrame` (counted like frames()). A
  // previous page still listening from an earlier turn is flushed first; its hits are returned.
  std::vector<WordHit> turn(std::unique_ptr<OnlineAligner> next, std::int64_t turnFrame);
  // Steps the previous page (up to its last frame, then flushes it) and the current one; the
  // previous page's hits come first. Without an aligner the frames are only counted.
  std::vector<WordHit> step(const CtcChunk& chunk);
  std::vector<WordHit> flush();
  // Frames stepped since the first.
  std::int64_t frames() const { return frames_; }

private:
  std::unique_ptr<OnlineAligner> current_, previous_;
  std::int64_t previousUntil_ = 0;
  std::int64_t frames_ = 0;
};

}  // namespace td
