#pragma once
// Streaming 80-bin log-mel filter bank with Kaldi's numerics (frames centred on their shift, no edge
// snipping, reflection at the start, DC removal, pre-emphasis 0.97, Povey window, 512-point power
// spectrum, triangular mel filters 20-7600 Hz, energy floor, natural log). The model was trained on
// exactly these features, so every constant is part of the contract.
//
// A frame is emitted as soon as its whole window has arrived; there is no end-of-stream step. The
// output depends only on the samples, never on how they were chunked.
//
// The 512-point power spectrum of the real frame comes from one 256-point complex transform of its
// sample pairs (in double precision: single precision strays by up to 7e-3 on a pure tone over a
// 16-bit noise floor); the mel weights and the logarithm are single precision.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace td {

class KaldiFbankStreamer {
public:
  static constexpr int kBins = 80;
  static constexpr int kFrameLength = 400;
  static constexpr int kFrameShift = 160;
  using Frame = std::array<float, kBins>;

  KaldiFbankStreamer();

  // Appends samples (PCM / 32768) and returns the frames that became complete, in order.
  std::vector<Frame> feed(std::span<const float> samples);
  // Same, appending to `out` (no allocation per call beyond the growth of `out`).
  void feed(std::span<const float> samples, std::vector<Frame>& out);
  // Forgets everything; the next frame is frame 0 of a new stream.
  void reset();

  std::int64_t total() const { return dropped_ + static_cast<std::int64_t>(samples_.size() - head_); }
  std::int64_t nextFrame() const { return nextFrame_; }
  std::int64_t dropped() const { return dropped_; }

private:
  void computeFrame(const float* samples, Frame& out);

  // samples_[head_..] are the kept samples; the consumed front is compacted lazily.
  std::vector<float> samples_;
  std::size_t head_ = 0;
  std::int64_t dropped_ = 0;
  std::int64_t nextFrame_ = 0;
  // Scratch: the window of a frame that reaches before the first sample (reflected); the frame as
  // 256 complex values (the 512 real ones in pairs) and their transform; the power spectrum.
  std::array<float, kFrameLength> reflected_{};
  alignas(64) std::array<double, kFrameLength> x_{};
  alignas(64) std::array<double, 256> re_{};
  alignas(64) std::array<double, 256> im_{};
  alignas(64) std::array<double, 257> power_{};
};

}  // namespace td
