#pragma once
// The recogniser a reading session drives: start on a page's word ids, feed microphone audio, re-aim
// on page turns, stop once. Recognised words arrive on the broadcast stream `hits` (a listener sees
// only later events; delivery is asynchronous, after the emitting step).
#include <cstdint>
#include <vector>

#include "alignment/word_hit.h"
#include "core/stream.h"
#include "core/task.h"

namespace td {

class AlignmentEngine {
public:
  virtual ~AlignmentEngine() = default;

  // Prepares the engine and aims it at these words (reading order); fails when it cannot start.
  virtual Task<void> start(std::vector<std::int64_t> wordIds) = 0;
  // Queues or sends one chunk of 16-bit little-endian mono PCM at 16 kHz and returns at once.
  virtual Stream<WordHit> feed(std::vector<std::uint8_t> pcm) = 0;
  // Re-aims recognition at another page's words; audio keeps flowing.
  virtual Task<void> anchor(std::vector<std::int64_t> wordIds) = 0;
  // Effective once: delivers what is pending, then ends; later calls do nothing.
  virtual Task<void> stop() = 0;
  virtual Stream<WordHit> hits() = 0;
};

}  // namespace td
