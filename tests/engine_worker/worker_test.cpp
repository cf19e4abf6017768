// The speech-model worker: one thread reached by numbered requests, its start and request limits,
// and every failure of the worker with what survives it.
#include <gtest/gtest.h>

#include "alignment/inference.h"
#include "alignment/ort_runtime.h"
#include "core/completer.h"
#include "core/log.h"
#include "support/loop.h"
#include "synth_model.h"
#include "test_runner.h"

namespace td {
namespace {

using test::RunnerControl;

// Runs the Inference worker against a scripted runner, and once against real ONNX Runtime, and
// checks how requests end. A request is a Task; `outcome` turns the loop until it settles and
// reduces it to text: "ok", the exception's message, or "still waiting". The RunnerControl is
// shared with the options given to Inference, so a test can change the runner's behaviour while a
// worker is up. Tests about time limits install a fake clock before the Inference and advance it
// by hand.
template <typename T>
std::string outcome(Task<T> task) {
  test::runUntil([&] { return task.done(); });
  // runUntil can come back with the task unfinished, so a hang becomes a text that fails the
  // comparison.
  if (!task.done()) return "still waiting";
  if (!task.error()) return "ok";
  try {
    // Rethrowing is how the stored exception gives up its message. Only types derived from
    // std::exception become text; others leave this function as exceptions.
    std::rethrow_exception(task.error());
  } catch (const std::exception& e) {
    return e.what();
  }
}

// With start position 0, rfind can match only at index 0, so the rest of the string is not
// searched.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Replaces the scheduler for one scope. Declare it before the Inference: locals are destroyed in
// reverse order, so the clock then outlives the object that uses it.
class VirtualTime {
public:
  VirtualTime() { setScheduler(&clock); }
  // The destructor body runs before `clock` is destroyed, so the scheduler pointer is cleared
  // while it is still valid.
  ~VirtualTime() { setScheduler(nullptr); }
  FakeScheduler clock;
};

// Failures of the worker itself: the waiting request fails with the message, and the next request
// starts a fresh worker that works.
TEST(Worker, FailuresOfTheWorkerItselfAndTheFreshStartAfter) {
  // `arrange` sets one switch on a new control. Texts ending in "#0 " are followed by trace lines
  // that are not compared, hence the prefix.
  struct Row {
    const char* name;
    std::function<void(RunnerControl&)> arrange;
    std::string expected;  // prefix of the text form
  } rows[] = {
      {"cannot start", [](RunnerControl& c) { c.launchFails = true; },
       "Bad state: isolate ORT gagal dijalankan: Resource temporarily unavailable"},
      {"no announcement", [](RunnerControl& c) { c.launchSilent = true; },
       "Bad state: isolate ORT tak merespons saat mulai"},
      {"uncaught error", [](RunnerControl& c) { c.constructionThrows = true; },
       "Bad state: isolate ORT galat: runner rusak\n#0 "},
      {"ended", [](RunnerControl& c) { c.exitOnFeed = true; }, "Bad state: isolate ORT berhenti"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    VirtualTime time;
    auto control = std::make_shared<RunnerControl>();
    row.arrange(*control);
    Inference inference(test::testOptions(control));
    auto first = inference.load("/m.onnx");
    auto joined = inference.feed(std::vector<std::uint8_t>(640));  // a second request joins or waits
    // Real time, kept short: the silent worker settles nothing until the fake clock moves, so its
    // row uses the whole 500 ms and then jumps by the start limit.
    test::runUntil([&] { return first.done() && joined.done(); }, std::chrono::milliseconds(500));
    if (!first.done() || !joined.done()) time.clock.advance(Inference::startLimit);
    const std::string a = outcome(std::move(first)), b = outcome(std::move(joined));
    if (std::string(row.name) == "ended") {
      EXPECT_EQ(a, "ok");  // the load went through; the feed killed the worker
      EXPECT_EQ(b, row.expected);
    } else {
      EXPECT_TRUE(startsWith(a, row.expected)) << a;
      EXPECT_TRUE(startsWith(b, row.expected)) << b;
    }
    // In every row, including the one whose load succeeded, the dead worker must leave no waiting
    // request and no model behind.
    EXPECT_FALSE(inference.running());
    EXPECT_EQ(inference.pendingCount(), 0u);
    EXPECT_FALSE(inference.loadedModel());

    control->reset();
    // Read after the failure, so the check below counts only the starts made from here on.
    const int before = inference.workersStarted();
    // The fresh worker has no session until its own load.
    EXPECT_TRUE(startsWith(outcome(inference.feed(std::vector<std::uint8_t>(640))),
                           "Bad state: Bad state: model belum dimuat\n#0 "));
    EXPECT_EQ(outcome(inference.load("/m.onnx")), "ok");
    EXPECT_EQ(outcome(inference.feed(std::vector<std::uint8_t>(640))), "ok");
    // Three requests, one new worker: the feed refused for want of a model is a failure inside the
    // worker and does not end it.
    EXPECT_EQ(inference.workersStarted(), before + 1);
    EXPECT_TRUE(inference.running());
  }
}

// Failures inside the worker: the worker stays, and so does what it had.
TEST(Worker, FailuresInsideTheWorkerKeepIt) {
  std::vector<std::string> logs;
  setLogSink([&](const std::string& l) { logs.push_back(l); });
  {
    auto control = std::make_shared<RunnerControl>();
    control->envFails = true;
    Inference inference(test::testOptions(control));
    // The second load gets the same error from the same worker, so a failed environment neither
    // ends the worker nor is taken for ready.
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(startsWith(outcome(inference.load("/m.onnx")),
                             "Bad state: ONNX Runtime gagal disiapkan: libonnxruntime tak ada\n#0 "));
    EXPECT_EQ(inference.workersStarted(), 1);
    EXPECT_TRUE(inference.running());
  }
  ASSERT_FALSE(logs.empty());
  EXPECT_TRUE(startsWith(logs[0], "[ORT-ISO] OrtEnv.init gagal: libonnxruntime tak ada\n")) << logs[0];
  // Emptied so that the size check at the end counts only the second Inference.
  logs.clear();

  auto control = std::make_shared<RunnerControl>();
  Inference inference(test::testOptions(control));
  EXPECT_TRUE(startsWith(outcome(inference.load("/missing.onnx")), "Bad state: Exception: model tak ada: /missing.onnx\n#0 "));
  EXPECT_FALSE(inference.loadedModel());
  // `call` takes the operation's name as text, so a name the worker does not know can be sent.
  EXPECT_TRUE(startsWith(outcome(inference.call("nope", std::monostate{}, Inference::feedLimit)),
                         "Bad state: op tak dikenal: nope\n"));
  EXPECT_EQ(outcome(inference.load("/first.onnx")), "ok");  // the next load tries again
  EXPECT_EQ(outcome(inference.load("/second.onnx")), "ok");  // answers, keeps the first model
  EXPECT_EQ(inference.loadedModel(), "/first.onnx");
  EXPECT_EQ(inference.workersStarted(), 1);
  // The sink refers to the local `logs`, so it is removed before an ASSERT that can leave the test
  // early.
  setLogSink(nullptr);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_TRUE(startsWith(logs[0], "[ORT-ISO] gagal op=load: Exception: model tak ada: /missing.onnx\n#0 ")) << logs[0];
  EXPECT_TRUE(startsWith(logs[1], "[ORT-ISO] gagal op=nope: op tak dikenal: nope\n")) << logs[1];
}

TEST(Worker, TwoFirstRequestsStartOneWorkerAndRepliesMatchById) {
  auto control = std::make_shared<RunnerControl>();
  // The number of frames follows from the request's size, 300 bytes giving 3 and 500 giving 5, so
  // a swapped reply would show.
  control->answer = [](std::size_t bytes) { return test::certainFrames(std::vector<int>(bytes / 100, 1)); };
  Inference inference(test::testOptions(control));
  auto load = inference.load("/m.onnx");
  auto reset = inference.reset();
  EXPECT_EQ(outcome(std::move(load)), "ok");
  EXPECT_EQ(outcome(std::move(reset)), "ok");
  EXPECT_EQ(inference.workersStarted(), 1);
  EXPECT_EQ(control->resets, 1);

  auto a = inference.feed(std::vector<std::uint8_t>(300));
  auto b = inference.feed(std::vector<std::uint8_t>(500));
  test::runUntil([&] { return a.done() && b.done(); });
  EXPECT_EQ(b.result()->frames, 5);
  EXPECT_EQ(a.result()->frames, 3);
  // Load, reset and two feeds took the ids 0 to 3.
  EXPECT_EQ(inference.nextId(), 4);
}

TEST(Worker, ALateReplyAfterItsTimeOutIsDroppedAndLaterRequestsWork) {
  VirtualTime time;
  auto control = std::make_shared<RunnerControl>();
  control->answer = [](std::size_t bytes) { return test::certainFrames(std::vector<int>(bytes / 100, 2)); };
  Inference inference(test::testOptions(control));
  ASSERT_EQ(outcome(inference.load("/m.onnx")), "ok");

  control->setGate(false);
  auto slow = inference.feed(std::vector<std::uint8_t>(100));
  // Waits until the worker thread is held inside the feed; `atGate` belongs to both threads and is
  // read under the control's lock.
  ASSERT_TRUE(test::runUntil([&] { return control->locked([&] { return control->atGate == 1; }); }));
  // One millisecond short of the limit the request must still wait; the next step reaches the
  // limit exactly.
  time.clock.advance(Inference::feedLimit - Millis(1));
  test::drain();
  EXPECT_FALSE(slow.done());
  time.clock.advance(Millis(1));
  EXPECT_EQ(outcome(std::move(slow)), "Bad state: mesin baca tak menjawab (op=feed, batas 20s)");
  EXPECT_EQ(inference.pendingCount(), 0u);

  auto next = inference.feed(std::vector<std::uint8_t>(700));  // queued behind the late one
  // Frees the late feed first, then the queued one. Both run to the end, which is why `feedsDone`
  // is 2 below.
  control->setGate(true);
  auto chunk = test::await(next);
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->frames, 7);  // its own reply, not the late one of 1 frame
  EXPECT_EQ(control->feedsDone, 2);
  EXPECT_EQ(inference.workersStarted(), 1);
  EXPECT_TRUE(inference.running());
}

// The real runner: ONNX Runtime on the synthetic model.
TEST(Worker, RealModelFeedsAnswerNoneUntilAChunkIsComplete) {
  OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  Inference inference;
  EXPECT_EQ(outcome(inference.load(TD_SYNTH_MODEL_PATH)), "ok");
  // Answers without replacing anything, since a model is already loaded.
  EXPECT_EQ(outcome(inference.load("/elsewhere.onnx")), "ok");
  // 3200 bytes are 1600 samples of two bytes, far below the 9880 that a chunk needs.
  auto few = inference.feed(std::vector<std::uint8_t>(3200));
  EXPECT_FALSE(test::await(few).has_value());
  // 61 frames of 10 ms need 280 + 60 × 160 samples; 100 ms more than that is plenty.
  auto enough = inference.feed(std::vector<std::uint8_t>(2 * 160 * 62));
  // 2 × 160 × 62 bytes are 9920 samples, enough even without the 1600 fed before.
  auto chunk = test::await(enough);
  ASSERT_TRUE(chunk.has_value());
  EXPECT_EQ(chunk->frames, kSynthFramesOut);
  EXPECT_EQ(chunk->vocab, kSynthVocab);
  EXPECT_EQ(chunk->logits.size(), static_cast<std::size_t>(kSynthFramesOut * kSynthVocab));
  EXPECT_EQ(outcome(inference.reset()), "ok");
}

}  // namespace
}  // namespace td
