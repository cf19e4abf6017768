#pragma once
// The speech-model worker's side: its own thread with its own objects (ONNX Runtime environment and
// session, filter-bank stream, streaming state), reached only through numbered Req messages on its
// request port and answering each with one Res of the same id, in arrival order, one at a time.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "alignment/ctc_chunk.h"

namespace td {

// "load": the model path; "reset": nothing; "feed": the PCM bytes.
using ReqArg = std::variant<std::monostate, std::string, std::vector<std::uint8_t>>;

struct Req {
  std::int64_t reqId = 0;
  std::string op;
  ReqArg arg;
};

// `result` is set only for a "feed" that produced model frames (the feed result map: logits,
// frames, vocab); `error` only on failure.
struct Res {
  std::int64_t reqId = 0;
  std::optional<CtcChunk> result;
  std::optional<std::string> error;
};

// The worker's request port. Closing it retires the worker: it ends after its current request.
class RequestPort {
public:
  void send(Req req);
  // The next request; nullopt once the port is closed.
  std::optional<Req> take();
  void close();
  bool closed();

private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Req> queue_;
  bool closed_ = false;
};

// What the worker runs requests with. Lives on the worker thread only; tests inject their own.
class ModelRunner {
public:
  virtual ~ModelRunner() = default;
  // Creates the ONNX Runtime environment; a failure is kept for the worker's whole life.
  virtual void initEnvironment() = 0;
  // Creates the session from `path` unless one exists (a later path is not compared).
  virtual void load(const std::string& path) = 0;
  virtual void reset() = 0;
  virtual std::optional<CtcChunk> feed(std::span<const std::uint8_t> pcm) = 0;
};
using ModelRunnerFactory = std::function<std::unique_ptr<ModelRunner>()>;

// The real runner: OrtEnvironment + the streaming model Worker.
std::unique_ptr<ModelRunner> makeOrtModelRunner();

// A runner throws this to end the worker thread at once, as a dying worker would (tests).
struct WorkerThreadExit {};

// The UI side's receive ports, as the worker sees them. Each call queues a message to the UI thread.
struct WorkerPorts {
  std::function<void(std::shared_ptr<RequestPort>)> announce;  // the replies port, first message
  std::function<void(Res)> reply;                              // the replies port
  std::function<void(std::string report)> error;               // uncaught errors
  std::function<void()> exit;                                  // the worker's end
};

// The worker's entry point: announces its request port, prepares ONNX Runtime, then answers every
// request until the port is closed.
void runWorker(WorkerPorts ports, ModelRunnerFactory makeRunner);

// The calling thread's stack, one frame a line (what the worker adds to an error's text).
std::string stackTrace();

}  // namespace td
