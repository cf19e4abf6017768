#pragma once
// A model runner for worker and engine tests, steered from the test thread: it can hold feeds and
// loads at gates, fail its environment or its loads, throw from its construction, end its thread,
// and answer feeds with chosen log-probabilities.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "alignment/align_graph.h"
#include "alignment/inference.h"
#include "core/errors.h"

namespace td::test {

struct RunnerControl {
  std::mutex m;
  std::condition_variable cv;
  bool gateOpen = true;
  int atGate = 0;  // feeds waiting at the gate
  bool loadGateOpen = true;
  int atLoadGate = 0;   // loads waiting at theirs
  int runnersGone = 0;  // runners destroyed (each worker's, on its own thread)
  int feedsDone = 0;    // feeds that have run to their end (answered or thrown)
  std::vector<std::size_t> feedSizes;
  std::vector<std::string> loads;
  int resets = 0;
  bool envFails = false;
  bool constructionThrows = false;
  bool exitOnFeed = false;
  // Launching: fail to start a thread, or start one that never runs the worker.
  bool launchFails = false;
  bool launchSilent = false;
  std::function<std::optional<CtcChunk>(std::size_t bytes)> answer;

  // Back to a well-behaved runner (threads of earlier workers may still hold this object).
  void reset() {
    std::lock_guard l(m);
    gateOpen = loadGateOpen = true;
    envFails = constructionThrows = exitOnFeed = launchFails = launchSilent = false;
    answer = nullptr;
  }
  void setGate(bool open) {
    {
      std::lock_guard l(m);
      gateOpen = open;
    }
    cv.notify_all();
  }
  void setLoadGate(bool open) {
    {
      std::lock_guard l(m);
      loadGateOpen = open;
    }
    cv.notify_all();
  }
  // A copy of a field the worker thread writes, taken under the lock.
  template <typename T>
  T read(const T& field) {
    std::lock_guard l(m);
    return field;
  }
  template <typename F>
  auto locked(F f) {
    std::lock_guard l(m);
    return f();
  }
};

class TestRunner final : public ModelRunner {
public:
  explicit TestRunner(std::shared_ptr<RunnerControl> c) : c_(std::move(c)) {}
  ~TestRunner() override {
    std::lock_guard l(c_->m);
    ++c_->runnersGone;
  }
  void initEnvironment() override {
    if (c_->locked([&] { return c_->envFails; })) throw std::runtime_error("libonnxruntime tak ada");
  }
  void load(const std::string& path) override {
    std::unique_lock l(c_->m);
    ++c_->atLoadGate;
    c_->cv.notify_all();
    c_->cv.wait(l, [&] { return c_->loadGateOpen; });
    --c_->atLoadGate;
    c_->loads.push_back(path);
    if (session_) return;  // a session exists: the path is not looked at
    if (path == "/missing.onnx") throw Exception("model tak ada: " + path);
    session_ = path;
  }
  void reset() override {
    std::lock_guard l(c_->m);
    ++c_->resets;
  }
  std::optional<CtcChunk> feed(std::span<const std::uint8_t> pcm) override {
    std::unique_lock l(c_->m);
    ++c_->atGate;
    c_->cv.notify_all();
    c_->cv.wait(l, [&] { return c_->gateOpen; });
    --c_->atGate;
    ++c_->feedsDone;
    if (c_->exitOnFeed) {
      c_->exitOnFeed = false;
      throw WorkerThreadExit{};
    }
    if (!session_) throw StateError("model belum dimuat");
    c_->feedSizes.push_back(pcm.size());
    auto answer = c_->answer;
    l.unlock();
    return answer ? answer(pcm.size()) : std::nullopt;
  }

private:
  std::shared_ptr<RunnerControl> c_;
  std::optional<std::string> session_;
};

inline Inference::Options testOptions(std::shared_ptr<RunnerControl> c) {
  Inference::Options o;
  o.makeRunner = [c]() -> std::unique_ptr<ModelRunner> {
    if (c->locked([&] { return c->constructionThrows; })) throw std::runtime_error("runner rusak");
    return std::make_unique<TestRunner>(c);
  };
  o.launch = [c](std::function<void()> entry) {
    auto [fails, silent] = c->locked([&] { return std::pair(c->launchFails, c->launchSilent); });
    if (fails) throw std::runtime_error("Resource temporarily unavailable");
    if (silent) return;  // a thread that never gets to announce itself
    std::thread(std::move(entry)).detach();
  };
  return o;
}

// Log-probabilities in which frame i is certain of class seq[i] (vocab 251, blank 250).
inline CtcChunk certainFrames(const std::vector<int>& seq, int vocab = 251) {
  CtcChunk c;
  c.frames = static_cast<int>(seq.size());
  c.vocab = vocab;
  c.logits.assign(static_cast<std::size_t>(c.frames) * vocab, -30.0f);
  for (int f = 0; f < c.frames; ++f) c.logits[static_cast<std::size_t>(f) * vocab + seq[f]] = 0.0f;
  return c;
}

// A word spoken as its tokens, 3 frames each, then 3 blank frames.
inline void say(std::vector<int>& seq, const std::vector<int>& tokens) {
  for (int t : tokens) seq.insert(seq.end(), 3, t);
  seq.insert(seq.end(), 3, kBlankClass);
}

}  // namespace td::test
