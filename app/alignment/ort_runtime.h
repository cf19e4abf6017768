#pragma once
// ONNX Runtime, opened at run time (API version 14) from the folder of the code that uses it, with
// RAII owners for the few objects the model run needs. Every failure throws OrtError carrying ONNX Runtime's own message.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "alignment/ort_api.h"
#include "core/errors.h"

namespace td {

class OrtError : public Exception {
public:
  using Exception::Exception;
};

class OrtRuntime {
public:
  // The loaded library (opened on first use; a failure is thrown again on every later call).
  static const OrtRuntime& get();
  // Where to open the library from instead of beside this code (in its folder or its lib/), then by
  // bare name. Takes effect only before the first get().
  static void setLibraryPath(std::optional<std::string> path);

  template <typename Fn>
  Fn fn(ort::Slot slot) const {
    return reinterpret_cast<Fn>(api_->slots[slot]);
  }
  // Throws OrtError("<what>: <message>") for a failed status, releasing it.
  void check(ort::Status* status, const char* what) const;
  const std::string& version() const { return version_; }
  // What was opened: a path, or the bare name when only the loader's search found it.
  const std::string& file() const { return file_; }
  ort::Allocator* allocator() const { return allocator_; }
  // Describes our own buffers as CPU memory, for tensors made over them.
  const ort::MemoryInfo* cpuMemory() const { return cpu_; }

private:
  OrtRuntime() = default;
  const ort::ApiTable* api_ = nullptr;
  ort::Allocator* allocator_ = nullptr;
  ort::MemoryInfo* cpu_ = nullptr;
  std::string version_;
  std::string file_;
};

// An owned OrtValue tensor.
class OrtTensor {
public:
  OrtTensor() = default;
  explicit OrtTensor(ort::Value* v) : v_(v) {}
  ~OrtTensor();
  OrtTensor(OrtTensor&& o) noexcept : v_(o.v_) { o.v_ = nullptr; }
  OrtTensor& operator=(OrtTensor&& o) noexcept;
  OrtTensor(const OrtTensor&) = delete;
  OrtTensor& operator=(const OrtTensor&) = delete;

  // Tensors made from a copy of the data.
  static OrtTensor floats(std::span<const float> data, std::span<const std::int64_t> shape);
  static OrtTensor int64s(std::span<const std::int64_t> data, std::span<const std::int64_t> shape);
  // A tensor over the caller's buffer, which must outlive it: nothing is copied, in or out.
  static OrtTensor over(void* data, std::size_t bytes, std::span<const std::int64_t> shape, ort::ElementType type);

  ort::ElementType elementType() const;
  std::vector<std::int64_t> shape() const;
  std::size_t elementCount() const;
  const void* data() const;

  // Type, shape and element count from one query.
  struct Info {
    ort::ElementType type = ort::ElementType::undefined;
    std::vector<std::int64_t> shape;
    std::size_t count = 0;
  };
  Info info() const;

  ort::Value* get() const { return v_; }

private:
  ort::Value* v_ = nullptr;
};

// The ONNX Runtime environment: one per speech-model worker.
class OrtEnvironment {
public:
  OrtEnvironment();
  ~OrtEnvironment();
  OrtEnvironment(const OrtEnvironment&) = delete;
  OrtEnvironment& operator=(const OrtEnvironment&) = delete;
  ort::Env* get() const { return env_; }

private:
  ort::Env* env_ = nullptr;
};

// A session over a model file: intra-op threads 4, inter-op 1, basic graph optimisation.
class OrtModelSession {
public:
  OrtModelSession(const OrtEnvironment& env, const std::string& path);
  ~OrtModelSession();
  OrtModelSession(const OrtModelSession&) = delete;
  OrtModelSession& operator=(const OrtModelSession&) = delete;

  // One run; outputs in the order of `outputNames`.
  std::vector<OrtTensor> run(const std::vector<const char*>& inputNames, const std::vector<OrtTensor>& inputs,
                             const std::vector<const char*>& outputNames);
  // One run over values the caller keeps: a non-null entry of `outputs` is a tensor of the caller's
  // that ONNX Runtime writes into, a null one is made by ONNX Runtime and handed to the caller,
  // who releases it (also when the run fails).
  void run(const char* const* inputNames, const ort::Value* const* inputs, std::size_t inputCount,
           const char* const* outputNames, ort::Value** outputs, std::size_t outputCount);

private:
  ort::Session* session_ = nullptr;
  ort::RunOptions* runOptions_ = nullptr;  // made once: every run uses the same
};

}  // namespace td
