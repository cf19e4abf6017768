/*
 * PCM bytes go in and log-probabilities come out: feed turns samples into filter-bank frames,
 * queues them and hands every complete window to runChunk, which runs the session once and
 * advances the model state. load has to succeed before a full window is queued, because runChunk
 * throws StateError without a session. The float state lives in two buffer sets that swap roles
 * through cur_ after each successful run. bindTensors wraps both sets, x_ and processedLens_ in
 * tensors that point at them, so those buffers must not be reallocated once bound.
 */
#include "alignment/streaming_model.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/json.h"
#include "core/log.h"

namespace td {

// Buffers get their final size here, before any tensor points at them. An int64 row keeps an empty
// vector, as bindTensors ties it to processedLens_ instead.
Worker::Worker() {
  const auto& table = zfStateTable();
  for (auto& set : stateF_) {
    set.resize(table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
      if (!table[i].isInt64) set[i].resize(table[i].elementCount());
  }
  // The order matters: runChunk takes log_probs from the front of the outputs and the new lengths
  // from the back.
  outReq_.reserve(table.size() + 1);
  outReq_.push_back("log_probs");
  for (const auto& row : table) outReq_.push_back(row.outName);
  x_.resize(static_cast<std::size_t>(kChunkFrames) * kFeatureDim);
  resetState();
}

void Worker::load(const OrtEnvironment& env, const std::string& path) {
  if (session_) return;
  const auto t0 = std::chrono::steady_clock::now();
  // The session is built in a local and stored last, so a throw from its creation or from
  // bindTensors leaves loaded() false and load can be called again.
  auto session = std::make_unique<OrtModelSession>(env, path);
  bindTensors();
  session_ = std::move(session);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  logLine("[ORT-ISO]", "model siap dalam " + json::intText(ms) + "ms");
}

void Worker::bindTensors() {
  if (!tensors_.empty()) return;
  const auto& table = zfStateTable();
  static const std::int64_t xShape[] = {1, kChunkFrames, kFeatureDim};
  std::vector<OrtTensor> tensors;
  auto over = [&](void* data, std::size_t bytes, std::span<const std::int64_t> shape, ort::ElementType type) {
    tensors.push_back(OrtTensor::over(data, bytes, shape, type));
    return tensors.back().get();
  };
  ort::Value* x = over(x_.data(), x_.size() * sizeof(float), xShape, ort::ElementType::float32);
  // This tensor reads processedLens_ in place, so a value assigned after a run or a reset reaches
  // the next run without rebinding.
  ort::Value* lens = over(&processedLens_, sizeof processedLens_, table.back().shape, ort::ElementType::int64);
  std::vector<const ort::Value*> inputs[2];
  std::vector<ort::Value*> outputs[2];
  for (int k = 0; k < 2; ++k) {
    inputs[k].push_back(x);
    outputs[k].push_back(nullptr);  // log_probs
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (table[i].isInt64) {
        inputs[k].push_back(lens);
        outputs[k].push_back(nullptr);
        continue;
      }
      auto& buf = stateF_[k][i];
      // One value serves both roles: input while set k is current, output while the other set is.
      ort::Value* v = over(buf.data(), buf.size() * sizeof(float), table[i].shape, ort::ElementType::float32);
      inputs[k].push_back(v);
      outputs[k].push_back(v);
    }
  }
  inNames_ = {"x"};
  outNames_.clear();
  for (const auto& row : table) inNames_.push_back(row.name.c_str());
  for (const auto& n : outReq_) outNames_.push_back(n.c_str());
  for (int k = 0; k < 2; ++k) {
    inputs_[k] = std::move(inputs[k]);
    outputs_[k] = std::move(outputs[k]);
  }
  out_.assign(outNames_.size(), nullptr);
  // Stored last, since a non-empty tensors_ is what marks the binding as complete.
  tensors_ = std::move(tensors);
}

// Clearing the current set is enough: the other one is only written by the next run before it is
// read.
void Worker::resetState() {
  for (auto& s : stateF_[cur_]) std::fill(s.begin(), s.end(), 0.0f);
  processedLens_ = 0;
}

void Worker::reset() {
  fbank_.reset();
  frames_.clear();
  framesHead_ = 0;
  resetState();
}

std::optional<CtcChunk> Worker::feed(std::span<const std::uint8_t> pcm) {
  const std::size_t n = pcm.size() / 2;
  samples_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Low byte first: the bytes 0x00 0x40 give 0x4000 = 16384, which scales to 0.5, and 0x00 0x80
    // gives -32768, which scales to -1.0.
    const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * i]) |
                                             static_cast<std::uint16_t>(pcm[2 * i + 1]) << 8);
    samples_[i] = static_cast<float>(v) / 32768.0f;
  }
  fbank_.feed(samples_, frames_);

  CtcChunk out;
  int total = 0;
  // Successive windows share 61 - 48 = 13 frames. With 109 frames queued, windows start at 0 and
  // 48, and the 13 left over wait for the next call.
  while (frames_.size() - framesHead_ >= static_cast<std::size_t>(kChunkFrames)) {
    for (int f = 0; f < kChunkFrames; ++f)
      std::memcpy(x_.data() + static_cast<std::size_t>(f) * kFeatureDim, frames_[framesHead_ + f].data(),
                  sizeof(float) * kFeatureDim);
    // The head moves before the run, so a window whose run throws is not tried again by a later
    // call.
    framesHead_ += kHopFrames;
    RunResult r = runChunk(x_);
    if (r.frames > 0) {
      if (total == 0)
        out.logits = std::move(r.logits);
      else
        out.logits.insert(out.logits.end(), r.logits.begin(), r.logits.end());
      total += r.frames;
      // Only runs that produced frames say anything about the vocabulary.
      out.vocab = r.vocab;
    }
  }
  // Erasing only when at least half the queue is used up keeps the number of frames moved no
  // larger than the number dropped. A head of 48 in 61 frames is erased (96 >= 61); in 100 frames
  // it stays (96 < 100).
  if (framesHead_ > 0 && framesHead_ * 2 >= frames_.size()) {
    frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(framesHead_));
    framesHead_ = 0;
  }
  if (total == 0) return std::nullopt;
  out.frames = total;
  return out;
}

Worker::RunResult Worker::runChunk(std::span<const float> x) {
  if (!session_) throw StateError("model belum dimuat");
  const auto& table = zfStateTable();
  // feed passes x_ itself and skips this copy; other callers' data must land in x_, the buffer the
  // input tensor reads.
  if (x.data() != x_.data()) std::copy_n(x.begin(), std::min(x.size(), x_.size()), x_.begin());

  // The current set in, the other set out; log_probs and new_processed_lens come from ONNX Runtime.
  const int next = 1 - cur_;
  // The previous run filled the null slots with values that have since been released, so the
  // template is copied afresh to make them null again.
  std::copy(outputs_[next].begin(), outputs_[next].end(), out_.begin());
  std::exception_ptr failure;
  try {
    session_->run(inNames_.data(), inputs_[cur_].data(), inputs_[cur_].size(), outNames_.data(), out_.data(),
                  out_.size());
  } catch (...) {
    // The exception is held until the values in out_ have owners; rethrowing at once could leak
    // outputs already allocated.
    failure = std::current_exception();
  }
  OrtTensor lp(out_.front()), lens(out_.back());  // ours to release, whatever happened
  if (failure) std::rethrow_exception(failure);

  // Checked before the new state is taken.
  const auto lpInfo = lp.info();
  // A throw from these checks leaves cur_ and processedLens_ as they were. The other set may
  // already hold new values, but the next run writes over them.
  if (lpInfo.type != ort::ElementType::float32) throw OrtError("log_probs bukan float32");
  const auto& dims = lpInfo.shape;
  if (dims.size() != 3 || dims[0] < 1 || dims[1] < 0 || dims[2] < 0)
    throw OrtError("bentuk log_probs tak terduga (harus [1, T, V])");
  const auto lensInfo = lens.info();
  if ((lensInfo.type != ort::ElementType::int64 && lensInfo.type != ort::ElementType::float32) || lensInfo.count < 1)
    throw OrtError(table.back().outName + " tak terbaca sebagai bilangan bulat");

  RunResult r;
  r.frames = static_cast<int>(dims[1]);
  // Zero frames is a valid result: the state still advances, and feed adds nothing to its output.
  r.vocab = r.frames > 0 ? static_cast<int>(dims[2]) : 0;
  const auto* lpData = static_cast<const float*>(lp.data());
  r.logits.assign(lpData, lpData + static_cast<std::size_t>(r.frames) * static_cast<std::size_t>(r.vocab));
  if (lensInfo.type == ort::ElementType::int64)
    processedLens_ = *static_cast<const std::int64_t*>(lens.data());
  else
    processedLens_ = static_cast<std::int64_t>(*static_cast<const float*>(lens.data()));
  cur_ = next;
  return r;
}

}  // namespace td
