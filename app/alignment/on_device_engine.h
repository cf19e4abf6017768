#pragma once
// The recogniser that needs no network: microphone PCM is queued and sent to the speech-model worker
// one request at a time (each request carries all audio that arrived meanwhile), and the returned
// log-probabilities are stepped through an OnlineAligner on the current page's words (and, for a
// moment after a turn, the previous page's: PageAligners). Where the page's runs of words stand
// elsewhere in the Mushaf is indexed once, at the start.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alignment/alignment_engine.h"
#include "alignment/inference.h"
#include "alignment/mushaf_tokens.h"
#include "alignment/online_aligner.h"
#include "alignment/tajwid_map.h"

namespace td {

class OnDeviceAlignmentEngine : public AlignmentEngine {
public:
  static constexpr Millis anchorWait{25};
  static constexpr int anchorWaits = 40;
  static constexpr Millis stopWait{50};
  static constexpr int stopWaits = 100;
  // The silence a stop sends after the last audio: the worker runs the model only on whole chunks
  // of 61 filter-bank frames, and holds up to 0.62 s of audio (and its filter bank 17 ms) until then.
  static constexpr std::size_t tailSilenceBytes = 32000;  // 1 s

  // `tajwid` only in tartil mode. The worker is the process's one unless a test passes its own; it
  // must outlive the engine's work. `evidence` is what a word needs to be reported (the aligner's
  // own unless a test or a benchmark asks for another).
  OnDeviceAlignmentEngine(std::string modelPath, MushafTokens tokens, std::optional<TajwidMap> tajwid,
                          Inference& inference = Inference::i(), HitEvidence evidence = {});
  ~OnDeviceAlignmentEngine() override;

  Task<void> start(std::vector<std::int64_t> wordIds) override;
  Stream<WordHit> feed(std::vector<std::uint8_t> pcm) override;
  // The new page's aligner takes over; the old page's goes on hearing the audio said before the
  // turn (what the worker still holds), then reports what it holds.
  Task<void> anchor(std::vector<std::int64_t> wordIds) override;
  // Effective once: audio fed from now on is dropped; what the engine holds (the request in flight,
  // bytes not yet sent, the worker's last frames) reaches the aligner before its flush, unless the
  // worker does not answer within the wait; then the last words are published and the stream closed.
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
