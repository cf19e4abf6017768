#pragma once
// The UI side of the speech-model worker: the one `Inference::i()` starts the worker on the first
// request, sends numbered requests, matches the numbered replies, puts a time limit on every request,
// and when the worker fails or dies fails every waiting request and starts a fresh worker on the next
// one. A thread cannot be killed: a failed worker is retired (its port closed, its late messages
// ignored) and ends after the request it is running.
//
// Ending: shutdown() (also run by the destructor, and for `i()` by the default GApplication's
// "shutdown") retires the worker and waits for every worker thread to end, so that no thread is
// inside ONNX Runtime, or using our objects, while the process exits and destroys them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alignment/ctc_chunk.h"
#include "alignment/inference_worker.h"
#include "core/scheduler.h"
#include "core/task.h"

namespace td {

class Inference {
public:
  static constexpr const char* workerName = "tadarima-ort";
  static constexpr Millis startLimit{15000};
  static constexpr Millis loadLimit{120000};
  static constexpr Millis resetLimit{20000};
  static constexpr Millis feedLimit{20000};

  struct Options {
    // What the worker runs requests with (default: ONNX Runtime on the streaming model).
    ModelRunnerFactory makeRunner;
    // Starts a thread running `entry`; throws when it cannot (default: a std::thread that
    // shutdown() joins).
    std::function<void(std::function<void()> entry)> launch;
  };

  // The one of the process, created on first use and never destroyed; shut down with the default
  // GApplication.
  static Inference& i();

  explicit Inference(Options options = {});
  // shutdown().
  ~Inference();
  Inference(const Inference&) = delete;
  Inference& operator=(const Inference&) = delete;

  // "load" (120 s): the worker has a session afterwards, the first path it loaded.
  Task<void> load(std::string modelPath);
  // "reset" (20 s): filter-bank stream, frame queue and model state back to their start.
  Task<void> reset();
  // "feed" (20 s): the log-probabilities of every complete chunk, or none.
  Task<std::optional<CtcChunk>> feed(std::vector<std::uint8_t> pcm);
  // One request of any op with its limit; every failure is a StateError with the worker's message.
  Task<std::optional<CtcChunk>> call(std::string op, ReqArg arg, Millis limit);

  // Retires the worker (requests still waiting fail with "isolate ORT berhenti") and waits until
  // every worker thread has ended, a request under way included (a "load" runs to its end). Later
  // requests fail with "isolate ORT berhenti" and start nothing. Blocks the calling thread.
  void shutdown();

  // Tests: retires the worker (waiting requests fail with "isolate ORT berhenti") and forgets its
  // model; the next request starts a fresh worker.
  void resetForTests();

  // Inspection.
  bool running() const;        // the worker has announced itself
  int workersStarted() const;  // threads started so far
  std::size_t pendingCount() const;
  std::int64_t nextId() const;
  std::optional<std::string> loadedModel() const;  // the path the current worker loaded

  struct State;

private:
  std::shared_ptr<State> s_;
};

}  // namespace td
