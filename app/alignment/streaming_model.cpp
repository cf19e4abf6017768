#include "alignment/streaming_model.h"

#include <chrono>
#include <cstring>

#include "core/json.h"
#include "core/log.h"

namespace td {

Worker::Worker() {
  const auto& table = zfStateTable();
  stateF_.resize(table.size());
  for (std::size_t i = 0; i < table.size(); ++i)
    if (!table[i].isInt64) stateF_[i].resize(table[i].elementCount());
  outReq_.reserve(table.size() + 1);
  outReq_.push_back("log_probs");
  for (const auto& row : table) outReq_.push_back(row.outName);
  x_.resize(static_cast<std::size_t>(kChunkFrames) * kFeatureDim);
  resetState();
}

void Worker::load(const OrtEnvironment& env, const std::string& path) {
  if (session_) return;
  const auto t0 = std::chrono::steady_clock::now();
  session_ = std::make_unique<OrtModelSession>(env, path);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  logLine("[ORT-ISO]", "model siap dalam " + json::intText(ms) + "ms");
}

void Worker::resetState() {
  for (auto& s : stateF_) std::fill(s.begin(), s.end(), 0.0f);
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
    const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * i]) |
                                             static_cast<std::uint16_t>(pcm[2 * i + 1]) << 8);
    samples_[i] = static_cast<float>(v) / 32768.0f;
  }
  fbank_.feed(samples_, frames_);

  CtcChunk out;
  int total = 0;
  while (frames_.size() - framesHead_ >= static_cast<std::size_t>(kChunkFrames)) {
    for (int f = 0; f < kChunkFrames; ++f)
      std::memcpy(x_.data() + static_cast<std::size_t>(f) * kFeatureDim, frames_[framesHead_ + f].data(),
                  sizeof(float) * kFeatureDim);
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
  static const std::int64_t xShape[] = {1, kChunkFrames, kFeatureDim};

  std::vector<const char*> inNames;
  std::vector<OrtTensor> inputs;
  inNames.reserve(table.size() + 1);
  inputs.reserve(table.size() + 1);
  inNames.push_back("x");
  inputs.push_back(OrtTensor::floats(x, xShape));
  for (std::size_t i = 0; i < table.size(); ++i) {
    inNames.push_back(table[i].name.c_str());
    if (table[i].isInt64) {
      const std::int64_t v = processedLens_;
      inputs.push_back(OrtTensor::int64s(std::span(&v, 1), table[i].shape));
    } else {
      inputs.push_back(OrtTensor::floats(stateF_[i], table[i].shape));
    }
  }
  std::vector<const char*> outNames;
  outNames.reserve(outReq_.size());
  for (const auto& n : outReq_) outNames.push_back(n.c_str());

  std::vector<OrtTensor> outs = session_->run(inNames, inputs, outNames);
  inputs.clear();

  // Check every output before anything is written into the state.
  const OrtTensor& lp = outs.at(0);
  if (lp.elementType() != ort::ElementType::float32) throw OrtError("log_probs bukan float32");
  const auto dims = lp.shape();
  if (dims.size() != 3 || dims[0] < 1 || dims[1] < 0 || dims[2] < 0)
    throw OrtError("bentuk log_probs tak terduga (harus [1, T, V])");
  RunResult r;
  r.frames = static_cast<int>(dims[1]);
  r.vocab = r.frames > 0 ? static_cast<int>(dims[2]) : 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const OrtTensor& o = outs[i + 1];
    const auto type = o.elementType();
    const std::size_t count = o.elementCount();
    const std::string& name = table[i].outName;
    if (table[i].isInt64) {
      if ((type != ort::ElementType::int64 && type != ort::ElementType::float32) || count < 1)
        throw OrtError(name + " tak terbaca sebagai bilangan bulat");
    } else {
      if (type != ort::ElementType::float32) throw OrtError(name + " bukan float32");
      if (count != stateF_[i].size())
        throw OrtError(name + " berisi " + json::intText(static_cast<std::int64_t>(count)) + " nilai, seharusnya " +
                       json::intText(static_cast<std::int64_t>(stateF_[i].size())));
    }
  }

  const auto* lpData = static_cast<const float*>(lp.data());
  r.logits.assign(lpData, lpData + static_cast<std::size_t>(r.frames) * static_cast<std::size_t>(r.vocab));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const OrtTensor& o = outs[i + 1];
    if (table[i].isInt64) {
      if (o.elementType() == ort::ElementType::int64)
        processedLens_ = *static_cast<const std::int64_t*>(o.data());
      else
        processedLens_ = static_cast<std::int64_t>(*static_cast<const float*>(o.data()));
    } else {
      std::memcpy(stateF_[i].data(), o.data(), stateF_[i].size() * sizeof(float));
    }
  }
  return r;
}

}  // namespace td
