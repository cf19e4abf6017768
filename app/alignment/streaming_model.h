#pragma once
// The streaming model run inside the speech-model worker: PCM → filter-bank frames → chunks of 61
// frames (hop 48) → one ONNX Runtime run per chunk with the state the previous run returned →
// per-frame log-probabilities. Plain synchronous code; the worker thread owns one Worker. The 3 MB
// of state are never copied: tensors over our buffers are made once, at load.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "alignment/ctc_chunk.h"
#include "alignment/kaldi_fbank.h"
#include "alignment/ort_runtime.h"
#include "alignment/zipformer_state.h"

namespace td {

class Worker {
public:
  static constexpr int kChunkFrames = 61;
  static constexpr int kHopFrames = 48;
  static constexpr int kFeatureDim = KaldiFbankStreamer::kBins;

  struct RunResult {
    std::vector<float> logits;
    int frames = 0;
    int vocab = 0;
  };

  // Builds the feature stream, the frame queue and the zero state; touches no ONNX Runtime.
  Worker();
  // ONNX Runtime's tensors point into this object.
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Creates the session from `path` when there is none yet (a later path is not compared) and logs
  // "[ORT-ISO] model siap dalam <ms>ms".
  void load(const OrtEnvironment& env, const std::string& path);
  bool loaded() const { return session_ != nullptr; }
  // Filter-bank stream, frame queue and model state back to their start.
  void reset();
  void resetState();
  // 16-bit little-endian PCM (an odd last byte is ignored) → the logits of every complete chunk, or
  // none when no model frame came out.
  std::optional<CtcChunk> feed(std::span<const std::uint8_t> pcm);
  // One model run over 61 × 80 floats; updates the state.
  RunResult runChunk(std::span<const float> x);

  const std::vector<std::vector<float>>& stateF() const { return stateF_[cur_]; }
  std::int64_t processedLens() const { return processedLens_; }
  std::size_t queuedFrames() const { return frames_.size() - framesHead_; }

private:
  void bindTensors();

  std::unique_ptr<OrtModelSession> session_;
  KaldiFbankStreamer fbank_;
  std::vector<KaldiFbankStreamer::Frame> frames_;
  std::size_t framesHead_ = 0;
  // The float state in two sets, each with its tensors made once over it: a run reads the current
  // set and ONNX Runtime writes the new state straight into the other, which then becomes current.
  // A failed run leaves the current set as it was.
  std::vector<std::vector<float>> stateF_[2];
  int cur_ = 0;
  std::int64_t processedLens_ = 0;
  std::vector<std::string> outReq_;
  std::vector<float> samples_;
  std::vector<float> x_;
  // Made at load: names, and per set the input values (x, its state, processed_lens) and the
  // output values (its state; null for log_probs and new_processed_lens, which ONNX Runtime makes).
  std::vector<OrtTensor> tensors_;
  std::vector<const char*> inNames_, outNames_;
  std::vector<const ort::Value*> inputs_[2];
  std::vector<ort::Value*> outputs_[2];
  std::vector<ort::Value*> out_;
};

}  // namespace td
