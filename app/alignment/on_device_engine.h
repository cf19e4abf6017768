#pragma once
// The recogniser that needs no network: microphone PCM is queued and sent to the speech-model worker
// one request at a time (each request carries all audio that arrived meanwhile), and the returned
// log-probabilities are stepped through an OnlineAligner on the current page's words.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alignment/alignment_engine.h"
#include "alignment/inference.h"
#include "alignment/mushaf_tokens.h"
#include "alignment/tajwid_map.h"

namespace td {

class OnDeviceAlignmentEngine : public AlignmentEngine {
public:
  static constexpr Millis anchorWait{25};
  static constexpr int anchorWaits = 40;
  static constexpr Millis stopWait{50};
  static constexpr int stopWaits = 100;

  // `tajwid` only in tartil mode. The worker is the process's one unless a test passes its own; it
  // must outlive the engine's work.
  OnDeviceAlignmentEngine(std::string modelPath, MushafTokens tokens, std::optional<TajwidMap> tajwid,
                          Inference& inference = Inference::i());
  ~OnDeviceAlignmentEngine() override;

  Task<void> start(std::vector<std::int64_t> wordIds) override;
  Stream<WordHit> feed(std::vector<std::uint8_t> pcm) override;
  Task<void> anchor(std::vector<std::int64_t> wordIds) override;
  Task<void> stop() override;
  Stream<WordHit> hits() override;

  bool draining() const;
  bool stopped() const;
  std::size_t pendingBytes() const;

  struct State;

private:
  std::shared_ptr<State> s_;
};

}  // namespace td
