#pragma once
// Our own minimal declaration of the ONNX Runtime C API entry table. The table is append-only, so a
// slot keeps its position across versions; we name only the slots we call and treat the rest as
// opaque. Objects are opaque handles; every call but the releases returns a status (null = success).
#include <cstddef>
#include <cstdint>

namespace td::ort {

struct Status;
struct Env;
struct Session;
struct SessionOptions;
struct RunOptions;
struct Value;
struct MemoryInfo;
struct Allocator;
struct TensorTypeAndShapeInfo;

enum class ElementType : int { undefined = 0, float32 = 1, int64 = 7 };
enum class LoggingLevel : int { verbose = 0, info = 1, warning = 2, error = 3, fatal = 4 };
enum class GraphOptimization : int { disableAll = 0, basic = 1, extended = 2, all = 99 };
enum class AllocatorType : int { invalid = -1, device = 0, arena = 1 };
enum class MemType : int { cpuInput = -2, cpuOutput = -1, standard = 0 };

// Positions of the slots we use.
enum Slot : std::size_t {
  kCreateStatus = 0,
  kGetErrorCode = 1,
  kGetErrorMessage = 2,
  kCreateEnv = 3,
  kCreateSession = 7,
  kRun = 9,
  kCreateSessionOptions = 10,
  kSetSessionGraphOptimizationLevel = 23,
  kSetIntraOpNumThreads = 24,
  kSetInterOpNumThreads = 25,
  kSessionGetInputCount = 30,
  kSessionGetOutputCount = 31,
  kCreateRunOptions = 39,
  kCreateTensorAsOrtValue = 48,
  kCreateTensorWithDataAsOrtValue = 49,
  kGetTensorMutableData = 51,
  kGetTensorElementType = 60,
  kGetDimensionsCount = 61,
  kGetDimensions = 62,
  kGetTensorShapeElementCount = 64,
  kGetTensorTypeAndShape = 65,
  kCreateCpuMemoryInfo = 69,
  kGetAllocatorWithDefaultOptions = 78,
  kReleaseEnv = 92,
  kReleaseStatus = 93,
  kReleaseMemoryInfo = 94,
  kReleaseSession = 95,
  kReleaseValue = 96,
  kReleaseRunOptions = 97,
  kReleaseTensorTypeAndShapeInfo = 99,
  kReleaseSessionOptions = 100,
  kSlotCount = 101,
};

// Signatures of those slots. Run takes caller-made output values where `outputs` holds them (ONNX
// Runtime writes into those) and makes the others itself.
using CreateStatusFn = Status* (*)(int code, const char* msg);
using GetErrorCodeFn = int (*)(const Status*);
using GetErrorMessageFn = const char* (*)(const Status*);
using CreateEnvFn = Status* (*)(LoggingLevel, const char* logId, Env** out);
using CreateSessionFn = Status* (*)(const Env*, const char* path, const SessionOptions*, Session** out);
using RunFn = Status* (*)(Session*, const RunOptions*, const char* const* inputNames, const Value* const* inputs,
                          std::size_t inputCount, const char* const* outputNames, std::size_t outputCount,
                          Value** outputs);
using CreateSessionOptionsFn = Status* (*)(SessionOptions** out);
using SetGraphOptimizationFn = Status* (*)(SessionOptions*, GraphOptimization);
using SetThreadsFn = Status* (*)(SessionOptions*, int);
using SessionCountFn = Status* (*)(const Session*, std::size_t* out);
using CreateRunOptionsFn = Status* (*)(RunOptions** out);
using CreateTensorFn = Status* (*)(Allocator*, const std::int64_t* shape, std::size_t shapeLen, ElementType,
                                   Value** out);
// A tensor over the caller's buffer (`bytes` long), which must outlive it; nothing is copied.
using CreateTensorWithDataFn = Status* (*)(const MemoryInfo*, void* data, std::size_t bytes, const std::int64_t* shape,
                                           std::size_t shapeLen, ElementType, Value** out);
using CreateCpuMemoryInfoFn = Status* (*)(AllocatorType, MemType, MemoryInfo** out);
using GetTensorMutableDataFn = Status* (*)(Value*, void** out);
using GetTensorElementTypeFn = Status* (*)(const TensorTypeAndShapeInfo*, ElementType* out);
using GetDimensionsCountFn = Status* (*)(const TensorTypeAndShapeInfo*, std::size_t* out);
using GetDimensionsFn = Status* (*)(const TensorTypeAndShapeInfo*, std::int64_t* dims, std::size_t count);
using GetShapeElementCountFn = Status* (*)(const TensorTypeAndShapeInfo*, std::size_t* out);
using GetTensorTypeAndShapeFn = Status* (*)(const Value*, TensorTypeAndShapeInfo** out);
using GetDefaultAllocatorFn = Status* (*)(Allocator** out);
template <typename T>
using ReleaseFn = void (*)(T*);

// The table as the library hands it out: an array of function pointers.
struct ApiTable {
  void* slots[kSlotCount];
};

// The library's exported entry point.
struct ApiBase {
  const ApiTable* (*GetApi)(std::uint32_t version);
  const char* (*GetVersionString)();
};
using GetApiBaseFn = const ApiBase* (*)();

inline constexpr std::uint32_t kApiVersion = 14;
inline constexpr const char* kLibraryName = "libonnxruntime.so.1.22.0";

}  // namespace td::ort
