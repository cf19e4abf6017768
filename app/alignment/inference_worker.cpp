/*
 * Runs speech-model requests on a thread of their own: runWorker hands a RequestPort to the other
 * side, then loops over take, handle and reply until the port closes. The port's mutex guards the
 * queue and the closed flag, since sender and worker both touch them. A runner's failure becomes
 * text in the Res, so one bad request does not end the loop, while WorkerThreadExit is let through
 * and does.
 */
#include "alignment/inference_worker.h"

#include <execinfo.h>
#include <pthread.h>

#include <cstdlib>
#include <stdexcept>

#include "alignment/ort_runtime.h"
#include "alignment/streaming_model.h"
#include "core/errors.h"
#include "core/log.h"

namespace td {

void RequestPort::send(Req req) {
  {
    std::lock_guard lock(m_);
    if (closed_) return;
    queue_.push_back(std::move(req));
  }
  cv_.notify_one();
}

// Closing wins over waiting requests: closed_ is tested before the queue, so a request not yet
// taken gets no Res.
std::optional<Req> RequestPort::take() {
  std::unique_lock lock(m_);
  cv_.wait(lock, [&] { return closed_ || !queue_.empty(); });
  if (closed_) return std::nullopt;
  Req r = std::move(queue_.front());
  queue_.pop_front();
  return r;
}

bool RequestPort::closed() {
  std::lock_guard lock(m_);
  return closed_;
}

void RequestPort::close() {
  {
    std::lock_guard lock(m_);
    closed_ = true;
    queue_.clear();
  }
  cv_.notify_all();
}

namespace {

// env_ is declared before worker_ and so destroyed after it. load dereferences env_, so
// initEnvironment must have succeeded; runWorker ensures this by answering with envError instead
// of calling handle.
class OrtModelRunner final : public ModelRunner {
public:
  void initEnvironment() override { env_ = std::make_unique<OrtEnvironment>(); }
  void load(const std::string& path) override { worker_.load(*env_, path); }
  void reset() override { worker_.reset(); }
  std::optional<CtcChunk> feed(std::span<const std::uint8_t> pcm) override { return worker_.feed(pcm); }

private:
  std::unique_ptr<OrtEnvironment> env_;
  Worker worker_;
};

// Called inside a catch block, so the stack shows where the error was caught, not where it was
// thrown.
std::string errorWithStack(const std::exception_ptr& e) { return errorText(e) + "\n" + stackTrace(); }

std::optional<CtcChunk> handle(ModelRunner& runner, Req& req) {
  if (req.op == "load") {
    const auto* path = std::get_if<std::string>(&req.arg);
    if (!path) throw ArgumentError("load butuh path model");
    runner.load(*path);
    return std::nullopt;
  }
  if (req.op == "reset") {
    runner.reset();
    return std::nullopt;
  }
  if (req.op == "feed") {
    const auto* pcm = std::get_if<std::vector<std::uint8_t>>(&req.arg);
    if (!pcm) throw ArgumentError("feed butuh bytes");
    return runner.feed(*pcm);
  }
  throw std::runtime_error("op tak dikenal: " + req.op);
}

}  // namespace

std::unique_ptr<ModelRunner> makeOrtModelRunner() { return std::make_unique<OrtModelRunner>(); }

std::string stackTrace() {
  void* frames[48];
  const int n = backtrace(frames, 48);
  char** names = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += "#" + std::to_string(i) + " " + (names ? names[i] : "?");
    if (i + 1 < n) out += "\n";
  }
  // backtrace_symbols allocates the array and its strings as one block, so a single free releases
  // both; it returns null when out of memory, hence the "?" above.
  std::free(names);
  return out;
}

void runWorker(WorkerPorts ports, ModelRunnerFactory makeRunner) {
  pthread_setname_np(pthread_self(), "tadarima-ort");
  try {
    auto port = std::make_shared<RequestPort>();
    // Announced before the environment is prepared, so requests can queue up, or the port be
    // closed, during a slow start.
    ports.announce(port);

    std::unique_ptr<ModelRunner> runner = makeRunner ? makeRunner() : makeOrtModelRunner();
    std::optional<std::string> envError;
    // Retired before it got going (the process is ending): ONNX Runtime is not touched at all.
    if (port->closed()) {
      ports.exit();
      return;
    }
    try {
      runner->initEnvironment();
    } catch (...) {
      envError = errorWithStack(std::current_exception());
      logLine("[ORT-ISO]", "OrtEnv.init gagal: " + *envError);
    }

    while (auto req = port->take()) {
      Res res{req->reqId, std::nullopt, std::nullopt};
      if (envError) {
        res.error = "ONNX Runtime gagal disiapkan: " + *envError;
      } else {
        try {
          res.result = handle(*runner, *req);
        } catch (const WorkerThreadExit&) {
          // Must come before the catch-all, which would otherwise turn the exit into an ordinary
          // error reply.
          throw;
        } catch (...) {
          const std::string text = errorWithStack(std::current_exception());
          logLine("[ORT-ISO]", "gagal op=" + req->op + ": " + text);
          res.error = text;
        }
      }
      ports.reply(std::move(res));
    }
  } catch (const WorkerThreadExit&) {
    // Ends like a worker that died: only the exit port hears of it.
  } catch (...) {
    ports.error(errorWithStack(std::current_exception()));
  }
  ports.exit();
}

}  // namespace td
