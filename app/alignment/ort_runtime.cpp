/*
 * Loads ONNX Runtime with dlopen, takes its function table, and wraps its handles in owners that
 * release them through that same table. The first call to get() picks the library file, checks the
 * API version and publishes one process-wide runtime; the tensor, environment and session code
 * then fetches its entry points from there. Status results go through check(), which turns a
 * failure into an exception, so the code after a check may rely on its outputs being set. A model
 * run goes from an environment to a session, then from input tensors to output tensors owned by
 * the result.
 */
#include "alignment/ort_runtime.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace td {
namespace {

// Guards the library path as well as the runtime and the remembered failure inside get(). It is a
// function-local static, so it is built on first use and works even when called during another
// file's static initialisation.
std::mutex& loadMutex() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& libraryPath() {
  static std::optional<std::string> p;
  return p;
}

// The folder of the object that holds this code: the application library, or the program a test
// or tool links it into. dladdr names the main program by an empty or relative name.
std::string codeFolder() {
  // For code in /opt/app/lib/libfoo.so the result is /opt/app/lib. Symbolic links are resolved
  // first, so the folder is that of the real file and not of the link.
  Dl_info info{};
  std::string file;
  if (dladdr(reinterpret_cast<void*>(&codeFolder), &info) != 0 && info.dli_fname && info.dli_fname[0] == '/')
    file = info.dli_fname;
  else
    file = "/proc/self/exe";
  // With a null buffer realpath allocates the result, which is why it is copied and freed. An
  // empty return makes libraryCandidates() fall back to the bare name alone.
  char* real = realpath(file.c_str(), nullptr);
  if (!real) return {};
  std::string path(real);
  std::free(real);
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Where to look, in order. Not the bare name alone: dlopen searches the RUNPATH of its caller, and
// under ASan that caller is the sanitizer's interceptor, whose RUNPATH does not name our lib/.
std::vector<std::string> libraryCandidates() {
  // Reads the path without locking, so the caller must already hold loadMutex(), as get() does. A
  // path that was set replaces the whole search: nothing else is tried after it.
  if (libraryPath()) return {*libraryPath()};
  std::vector<std::string> out;
  if (const std::string dir = codeFolder(); !dir.empty()) {
    out.push_back(dir + "/" + ort::kLibraryName);      // beside the application library (bin/lib)
    out.push_back(dir + "/lib/" + ort::kLibraryName);  // a program in bin/
  }
  out.push_back(ort::kLibraryName);
  return out;
}

}  // namespace

// Passing nullopt brings back the default search.
void OrtRuntime::setLibraryPath(std::optional<std::string> path) {
  std::lock_guard lock(loadMutex());
  libraryPath() = std::move(path);
}

const OrtRuntime& OrtRuntime::get() {
  // Never destroyed: what it made (the CPU memory description) lives as long as the process.
  static OrtRuntime* runtime = nullptr;
  static std::string failure;
  // Held for the whole load, so threads that arrive together wait and then share one runtime. The
  // mutex is not recursive: nothing called from here on may go through get() or setLibraryPath(),
  // or it would deadlock.
  std::lock_guard lock(loadMutex());
  if (runtime) return *runtime;
  if (!failure.empty()) throw OrtError(failure);

  // Kept open for the life of the process: sessions and threads of the library outlive any owner.
  void* handle = nullptr;
  std::string opened, firstError;
  for (const auto& name : libraryCandidates()) {
    const bool bare = name.find('/') == std::string::npos;
    // Paths that do not exist are skipped so that they leave no error behind. A bare name cannot
    // be tested this way, because only the loader knows the folders it will search.
    if (!bare && access(name.c_str(), F_OK) != 0) continue;
    // RTLD_NOW makes unresolved symbols fail here, where the next candidate can still be tried,
    // and not at some later call. RTLD_LOCAL keeps the library's symbols out of global lookup;
    // dlsym on the handle still finds them.
    handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
      opened = name;
      break;
    }
    const char* err = dlerror();
    // The first error is kept because it belongs to the preferred file. If the copy beside the
    // code exists but lacks a dependency, the bare name's later "not found" does not hide that.
    if (firstError.empty()) firstError = err ? err : name;
  }
  if (!handle) {
    failure = std::string(ort::kLibraryName) + " tidak dapat dibuka: " + firstError;
    throw OrtError(failure);
  }
  auto getBase = reinterpret_cast<ort::GetApiBaseFn>(dlsym(handle, "OrtGetApiBase"));
  const ort::ApiBase* base = getBase ? getBase() : nullptr;
  // GetApi returns null when the library does not support the version asked for, so one null test
  // covers a missing symbol, a missing base and an unsupported version.
  const ort::ApiTable* api = base ? base->GetApi(ort::kApiVersion) : nullptr;
  if (!api) {
    failure = std::string(ort::kLibraryName) + " tidak menyediakan API versi 14";
    throw OrtError(failure);
  }
  // The constructor is private, so make_unique cannot be used. Until release() below, the
  // unique_ptr frees the object if a check throws.
  auto rt = std::unique_ptr<OrtRuntime>(new OrtRuntime());
  rt->api_ = api;
  rt->version_ = base->GetVersionString ? base->GetVersionString() : "";
  rt->file_ = opened;
  // Calls go through rt and not get(), since the lock is held and nothing is published yet. `api_`
  // must be set before this, as fn() and check() both read the table.
  rt->check(rt->fn<ort::GetDefaultAllocatorFn>(ort::kGetAllocatorWithDefaultOptions)(&rt->allocator_),
            "GetAllocatorWithDefaultOptions");
  rt->check(rt->fn<ort::CreateCpuMemoryInfoFn>(ort::kCreateCpuMemoryInfo)(ort::AllocatorType::device,
                                                                          ort::MemType::standard, &rt->cpu_),
            "CreateCpuMemoryInfo");
  // Published only after both checks passed, so callers never see a runtime without its allocator
  // or memory description.
  runtime = rt.release();
  return *runtime;
}

void OrtRuntime::check(ort::Status* status, const char* what) const {
  if (!status) return;
  // The message belongs to the status, so it is copied into `text` before the status is released.
  const char* msg = fn<ort::GetErrorMessageFn>(ort::kGetErrorMessage)(status);
  std::string text = std::string(what) + ": " + (msg ? msg : "?");
  fn<ort::ReleaseFn<ort::Status>>(ort::kReleaseStatus)(status);
  throw OrtError(std::move(text));
}

// --- tensors ---

OrtTensor::~OrtTensor() {
  // A default-made or moved-from tensor holds null and has nothing to release.
  if (v_) OrtRuntime::get().fn<ort::ReleaseFn<ort::Value>>(ort::kReleaseValue)(v_);
}

OrtTensor& OrtTensor::operator=(OrtTensor&& o) noexcept {
  if (this != &o) {
    // The old value is released before the new one is taken over; the self-assignment test keeps a
    // tensor from releasing the value it is about to keep.
    if (v_) OrtRuntime::get().fn<ort::ReleaseFn<ort::Value>>(ort::kReleaseValue)(v_);
    v_ = o.v_;
    o.v_ = nullptr;
  }
  return *this;
}

namespace {
// `bytes` must match the shape times the element size: the tensor's buffer is sized from `shape`,
// while the copy's length comes from `bytes`.
OrtTensor makeTensor(const void* data, std::size_t bytes, std::span<const std::int64_t> shape, ort::ElementType type) {
  const auto& rt = OrtRuntime::get();
  ort::Value* v = nullptr;
  rt.check(rt.fn<ort::CreateTensorFn>(ort::kCreateTensorAsOrtValue)(rt.allocator(), shape.data(), shape.size(), type,
                                                                    &v),
           "CreateTensorAsOrtValue");
  // Owned before the next check, so the value is released if that one throws.
  OrtTensor t(v);
  void* dst = nullptr;
  rt.check(rt.fn<ort::GetTensorMutableDataFn>(ort::kGetTensorMutableData)(v, &dst), "GetTensorMutableData");
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (bytes) std::memcpy(dst, data, bytes);
  return t;
}

// Owns the type-and-shape description for one query, so the accessors below release it even when a
// later check throws.
struct ShapeInfo {
  ort::TensorTypeAndShapeInfo* info = nullptr;
  explicit ShapeInfo(const ort::Value* v) {
    const auto& rt = OrtRuntime::get();
    rt.check(rt.fn<ort::GetTensorTypeAndShapeFn>(ort::kGetTensorTypeAndShape)(v, &info), "GetTensorTypeAndShape");
  }
  ~ShapeInfo() {
    if (info)
      OrtRuntime::get().fn<ort::ReleaseFn<ort::TensorTypeAndShapeInfo>>(ort::kReleaseTensorTypeAndShapeInfo)(info);
  }
};
}  // namespace

OrtTensor OrtTensor::floats(std::span<const float> data, std::span<const std::int64_t> shape) {
  return makeTensor(data.data(), data.size_bytes(), shape, ort::ElementType::float32);
}

OrtTensor OrtTensor::int64s(std::span<const std::int64_t> data, std::span<const std::int64_t> shape) {
  return makeTensor(data.data(), data.size_bytes(), shape, ort::ElementType::int64);
}

OrtTensor OrtTensor::over(void* data, std::size_t bytes, std::span<const std::int64_t> shape, ort::ElementType type) {
  const auto& rt = OrtRuntime::get();
  ort::Value* v = nullptr;
  rt.check(rt.fn<ort::CreateTensorWithDataFn>(
               ort::kCreateTensorWithDataAsOrtValue)(rt.cpuMemory(), data, bytes, shape.data(), shape.size(), type, &v),
           "CreateTensorWithDataAsOrtValue");
  return OrtTensor(v);
}

OrtTensor::Info OrtTensor::info() const {
  const auto& rt = OrtRuntime::get();
  ShapeInfo si(v_);
  Info out;
  rt.check(rt.fn<ort::GetTensorElementTypeFn>(ort::kGetTensorElementType)(si.info, &out.type), "GetTensorElementType");
  std::size_t n = 0;
  rt.check(rt.fn<ort::GetDimensionsCountFn>(ort::kGetDimensionsCount)(si.info, &n), "GetDimensionsCount");
  // GetDimensions fills a buffer the caller provides, so the rank is asked for first. For a tensor
  // of shape {2, 3, 4}, n is 3 and the count is 24; for a scalar, n is 0 and the count is 1.
  out.shape.resize(n);
  rt.check(rt.fn<ort::GetDimensionsFn>(ort::kGetDimensions)(si.info, out.shape.data(), n), "GetDimensions");
  rt.check(rt.fn<ort::GetShapeElementCountFn>(ort::kGetTensorShapeElementCount)(si.info, &out.count),
           "GetTensorShapeElementCount");
  return out;
}

ort::ElementType OrtTensor::elementType() const {
  const auto& rt = OrtRuntime::get();
  ShapeInfo si(v_);
  ort::ElementType t = ort::ElementType::undefined;
  rt.check(rt.fn<ort::GetTensorElementTypeFn>(ort::kGetTensorElementType)(si.info, &t), "GetTensorElementType");
  return t;
}

std::vector<std::int64_t> OrtTensor::shape() const {
  const auto& rt = OrtRuntime::get();
  ShapeInfo si(v_);
  std::size_t n = 0;
  rt.check(rt.fn<ort::GetDimensionsCountFn>(ort::kGetDimensionsCount)(si.info, &n), "GetDimensionsCount");
  std::vector<std::int64_t> dims(n);
  rt.check(rt.fn<ort::GetDimensionsFn>(ort::kGetDimensions)(si.info, dims.data(), n), "GetDimensions");
  return dims;
}

std::size_t OrtTensor::elementCount() const {
  const auto& rt = OrtRuntime::get();
  ShapeInfo si(v_);
  std::size_t n = 0;
  rt.check(rt.fn<ort::GetShapeElementCountFn>(ort::kGetTensorShapeElementCount)(si.info, &n),
           "GetTensorShapeElementCount");
  return n;
}

// The pointer leads into the tensor's own buffer and is valid only while the tensor lives.
const void* OrtTensor::data() const {
  const auto& rt = OrtRuntime::get();
  void* p = nullptr;
  rt.check(rt.fn<ort::GetTensorMutableDataFn>(ort::kGetTensorMutableData)(v_, &p), "GetTensorMutableData");
  return p;
}

// --- environment and session ---

OrtEnvironment::OrtEnvironment() {
  const auto& rt = OrtRuntime::get();
  rt.check(rt.fn<ort::CreateEnvFn>(ort::kCreateEnv)(ort::LoggingLevel::warning, "tadarima", &env_), "CreateEnv");
}

OrtEnvironment::~OrtEnvironment() {
  if (env_) OrtRuntime::get().fn<ort::ReleaseFn<ort::Env>>(ort::kReleaseEnv)(env_);
}

// The session does not hold on to `env`, so the caller must keep the environment alive longer than
// the session.
OrtModelSession::OrtModelSession(const OrtEnvironment& env, const std::string& path) {
  const auto& rt = OrtRuntime::get();
  ort::SessionOptions* opts = nullptr;
  rt.check(rt.fn<ort::CreateSessionOptionsFn>(ort::kCreateSessionOptions)(&opts), "CreateSessionOptions");
  // Options are needed only while the session is created, so they are released on both the normal
  // and the throwing path.
  auto releaseOpts = [&] { rt.fn<ort::ReleaseFn<ort::SessionOptions>>(ort::kReleaseSessionOptions)(opts); };
  try {
    rt.check(rt.fn<ort::SetThreadsFn>(ort::kSetIntraOpNumThreads)(opts, 4), "SetIntraOpNumThreads");
    rt.check(rt.fn<ort::SetThreadsFn>(ort::kSetInterOpNumThreads)(opts, 1), "SetInterOpNumThreads");
    rt.check(rt.fn<ort::SetGraphOptimizationFn>(ort::kSetSessionGraphOptimizationLevel)(opts,
                                                                                        ort::GraphOptimization::basic),
             "SetSessionGraphOptimizationLevel");
    rt.check(rt.fn<ort::CreateSessionFn>(ort::kCreateSession)(env.get(), path.c_str(), opts, &session_),
             "CreateSession");
  } catch (...) {
    releaseOpts();
    throw;
  }
  releaseOpts();
  ort::Status* st = rt.fn<ort::CreateRunOptionsFn>(ort::kCreateRunOptions)(&runOptions_);
  if (st) {
    // A constructor that throws never reaches its destructor, so the session made above has to be
    // released by hand before check() throws.
    rt.fn<ort::ReleaseFn<ort::Session>>(ort::kReleaseSession)(session_);
    session_ = nullptr;
    rt.check(st, "CreateRunOptions");
  }
}

OrtModelSession::~OrtModelSession() {
  const auto& rt = OrtRuntime::get();
  if (runOptions_) rt.fn<ort::ReleaseFn<ort::RunOptions>>(ort::kReleaseRunOptions)(runOptions_);
  if (session_) rt.fn<ort::ReleaseFn<ort::Session>>(ort::kReleaseSession)(session_);
}

// The two name arrays must be as long as their counts, with names and values paired by index.
void OrtModelSession::run(const char* const* inputNames, const ort::Value* const* inputs, std::size_t inputCount,
                          const char* const* outputNames, ort::Value** outputs, std::size_t outputCount) {
  const auto& rt = OrtRuntime::get();
  rt.check(rt.fn<ort::RunFn>(ort::kRun)(session_, runOptions_, inputNames, inputs, inputCount, outputNames, outputCount,
                                        outputs),
           "Run");
}

std::vector<OrtTensor> OrtModelSession::run(const std::vector<const char*>& inputNames,
                                            const std::vector<OrtTensor>& inputs,
                                            const std::vector<const char*>& outputNames) {
  // Borrowed pointers: `inputs` keeps ownership. The count passed on is that of `inputs`, so
  // `inputNames` must have as many entries.
  std::vector<const ort::Value*> in;
  in.reserve(inputs.size());
  for (const auto& t : inputs) in.push_back(t.get());
  // Null entries ask ONNX Runtime to make the outputs itself.
  std::vector<ort::Value*> out(outputNames.size(), nullptr);
  std::exception_ptr failure;
  try {
    run(inputNames.data(), in.data(), in.size(), outputNames.data(), out.data(), out.size());
  } catch (...) {
    // The exception is held back until the outputs have owners; rethrowing then destroys `result`,
    // which releases whatever the run had already made.
    failure = std::current_exception();
  }
  std::vector<OrtTensor> result;
  result.reserve(out.size());
  for (auto* v : out) result.emplace_back(v);  // owned (and released) even when the run failed
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace td
