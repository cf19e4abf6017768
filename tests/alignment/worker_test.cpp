// The speech-model worker: one thread reached by numbered requests, its start and request limits,
// and every failure of the worker with what survives it.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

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

template <typename T>
std::string outcome(Task<T> task) {
  test::runUntil([&] { return task.done(); });
  if (!task.done()) return "still waiting";
  if (!task.error()) return "ok";
  try {
    std::rethrow_exception(task.error());
  } catch (const std::exception& e) {
    return e.what();
  }
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class VirtualTime {
public:
  VirtualTime() { setScheduler(&clock); }
  ~VirtualTime() { setScheduler(nullptr); }
  FakeScheduler clock;
};

// Failures of the worker itself: the waiting request fails with the message, and the next request
// starts a fresh worker that works.
TEST(Worker, FailuresOfTheWorkerItselfAndTheFreshStartAfter) {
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
    EXPECT_FALSE(inference.running());
    EXPECT_EQ(inference.pendingCount(), 0u);
    EXPECT_FALSE(inference.loadedModel());

    control->reset();
    const int before = inference.workersStarted();
    // The fresh worker has no session until its own load.
    EXPECT_TRUE(startsWith(outcome(inference.feed(std::vector<std::uint8_t>(640))),
                           "Bad state: Bad state: model belum dimuat\n#0 "));
    EXPECT_EQ(outcome(inference.load("/m.onnx")), "ok");
    EXPECT_EQ(outcome(inference.feed(std::vector<std::uint8_t>(640))), "ok");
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
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(startsWith(outcome(inference.load("/m.onnx")),
                             "Bad state: ONNX Runtime gagal disiapkan: libonnxruntime tak ada\n#0 "));
    EXPECT_EQ(inference.workersStarted(), 1);
    EXPECT_TRUE(inference.running());
  }
  ASSERT_FALSE(logs.empty());
  EXPECT_TRUE(startsWith(logs[0], "[ORT-ISO] OrtEnv.init gagal: libonnxruntime tak ada\n")) << logs[0];
  logs.clear();

  auto control = std::make_shared<RunnerControl>();
  Inference inference(test::testOptions(control));
  EXPECT_TRUE(
      startsWith(outcome(inference.load("/missing.onnx")), "Bad state: Exception: model tak ada: /missing.onnx\n#0 "));
  EXPECT_FALSE(inference.loadedModel());
  EXPECT_TRUE(startsWith(outcome(inference.call("nope", std::monostate{}, Inference::feedLimit)),
                         "Bad state: op tak dikenal: nope\n"));
  EXPECT_EQ(outcome(inference.load("/first.onnx")), "ok");   // the next load tries again
  EXPECT_EQ(outcome(inference.load("/second.onnx")), "ok");  // answers, keeps the first model
  EXPECT_EQ(inference.loadedModel(), "/first.onnx");
  EXPECT_EQ(inference.workersStarted(), 1);
  setLogSink(nullptr);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_TRUE(startsWith(logs[0], "[ORT-ISO] gagal op=load: Exception: model tak ada: /missing.onnx\n#0 ")) << logs[0];
  EXPECT_TRUE(startsWith(logs[1], "[ORT-ISO] gagal op=nope: op tak dikenal: nope\n")) << logs[1];
}

TEST(Worker, TwoFirstRequestsStartOneWorkerAndRepliesMatchById) {
  auto control = std::make_shared<RunnerControl>();
  control->answer = [](std::size_t bytes) { return test::certainFrames(std::vector<int>(bytes / 100, 1)); };
  Inference inference(test::testOptions(control));
  auto load = inference.load("/m.onnx");
  auto reset = inference.reset();
  EXPECT_EQ(outcome(std::move(load)), "ok");
  EXPECT_EQ(outcome(std::move(reset)), "ok");
  EXPECT_EQ(inference.workersStarted(), 1);
  EXPECT_EQ(control->read(control->resets), 1);

  auto a = inference.feed(std::vector<std::uint8_t>(300));
  auto b = inference.feed(std::vector<std::uint8_t>(500));
  test::runUntil([&] { return a.done() && b.done(); });
  EXPECT_EQ(b.result()->frames, 5);
  EXPECT_EQ(a.result()->frames, 3);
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
  ASSERT_TRUE(test::runUntil([&] { return control->locked([&] { return control->atGate == 1; }); }));
  time.clock.advance(Inference::feedLimit - Millis(1));
  test::drain();
  EXPECT_FALSE(slow.done());
  time.clock.advance(Millis(1));
  EXPECT_EQ(outcome(std::move(slow)), "Bad state: mesin baca tak menjawab (op=feed, batas 20s)");
  EXPECT_EQ(inference.pendingCount(), 0u);

  auto next = inference.feed(std::vector<std::uint8_t>(700));  // queued behind the late one
  control->setGate(true);
  auto chunk = test::await(next);
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->frames, 7);  // its own reply, not the late one of 1 frame
  EXPECT_EQ(control->read(control->feedsDone), 2);
  EXPECT_EQ(inference.workersStarted(), 1);
  EXPECT_TRUE(inference.running());
}

// The real runner: ONNX Runtime on the synthetic model.
TEST(Worker, RealModelFeedsAnswerNoneUntilAChunkIsComplete) {
  OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  Inference inference;
  EXPECT_EQ(outcome(inference.load(TD_SYNTH_MODEL_PATH)), "ok");
  EXPECT_EQ(outcome(inference.load("/elsewhere.onnx")), "ok");
  auto few = inference.feed(std::vector<std::uint8_t>(3200));
  EXPECT_FALSE(test::await(few).has_value());
  // 61 frames of 10 ms need 280 + 60 × 160 samples; 100 ms more than that is plenty.
  auto enough = inference.feed(std::vector<std::uint8_t>(2 * 160 * 62));
  auto chunk = test::await(enough);
  ASSERT_TRUE(chunk.has_value());
  EXPECT_EQ(chunk->frames, kSynthFramesOut);
  EXPECT_EQ(chunk->vocab, kSynthVocab);
  EXPECT_EQ(chunk->logits.size(), static_cast<std::size_t>(kSynthFramesOut * kSynthVocab));
  EXPECT_EQ(outcome(inference.reset()), "ok");
}

// Threads named as the worker names itself; ONNX Runtime's pool threads inherit the name, so none
// left means no session either.
int modelThreads() {
  int n = 0;
  GDir* dir = g_dir_open("/proc/self/task", 0, nullptr);
  if (!dir) return -1;
  while (const char* tid = g_dir_read_name(dir)) {
    gchar* comm = nullptr;
    const std::string path = std::string("/proc/self/task/") + tid + "/comm";
    if (g_file_get_contents(path.c_str(), &comm, nullptr, nullptr)) {
      if (g_str_has_prefix(comm, Inference::workerName)) ++n;
      g_free(comm);
    }
  }
  g_dir_close(dir);
  return n;
}

// Threads of other tests' workers (detached by their launch) may take a moment to leave.
bool noModelThreadsLeft() {
  for (int i = 0; i < 500 && modelThreads() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return modelThreads() == 0;
}

// Ending a worker (shutdown, or destroying its Inference) waits until the worker thread is done
// with it: its runner, and with it any ONNX Runtime object, is gone when the call returns. Also a
// worker retired before its announcement reached the UI thread, which is blocked meanwhile.
TEST(Worker, EndingWaitsUntilTheWorkerIsGoneMidLoadOrBeforeItAnnounced) {
  struct Row {
    const char* name;
    bool midLoad;
    bool viaDestructor;
  } rows[] = {{"mid-load, shutdown", true, false},
              {"mid-load, destructor", true, true},
              {"before the announcement, shutdown", false, false},
              {"before the announcement, destructor", false, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto control = std::make_shared<RunnerControl>();
    control->loadGateOpen = !row.midLoad;
    auto inference = std::make_unique<Inference>(test::testOptions(control));
    auto load = inference->load("/m.onnx");
    std::thread opener;
    if (row.midLoad) {
      ASSERT_TRUE(test::runUntil([&] { return control->locked([&] { return control->atLoadGate == 1; }); }));
      // Opened while the UI thread waits in the shutdown (the load cannot be interrupted).
      opener = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        control->setLoadGate(true);
      });
    }
    if (row.viaDestructor)
      inference.reset();
    else
      inference->shutdown();
    EXPECT_EQ(control->locked([&] { return control->runnersGone; }), 1);
    if (opener.joinable()) opener.join();
    EXPECT_EQ(outcome(std::move(load)), "Bad state: isolate ORT berhenti");
    if (!row.viaDestructor) {
      EXPECT_EQ(outcome(inference->load("/m.onnx")), "Bad state: isolate ORT berhenti");
      EXPECT_EQ(inference->workersStarted(), 1);  // nothing starts after a shutdown
    }
  }
}

// The real runner ended at once, before, during and after its load: under ASan a worker still
// inside ONNX Runtime, or outliving what it uses, shows here; no model thread is left behind.
TEST(Worker, RealModelEndedAtAnyPointOfItsLoadLeavesNoThread) {
  OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  for (int waitMs : {0, 1, 5, 20, 80}) {
    SCOPED_TRACE(waitMs);
    Inference inference;
    auto load = inference.load(TD_SYNTH_MODEL_PATH);
    test::runFor(std::chrono::milliseconds(waitMs));
    inference.shutdown();
    EXPECT_TRUE(noModelThreadsLeft()) << modelThreads();
  }
}

// Quitting the application while the warm-up loads the model (what TADARIMA_EXIT_AFTER_FIRST_FRAME
// does at the first frame): the worker ends with the application's shutdown, before the process
// exits and destroys ONNX Runtime and our objects. Each round is a process of its own.
TEST(Worker, QuittingTheApplicationDuringTheWarmUpEndsTheWorkerFirst) {
  if (const char* child = g_getenv("TD_QUIT_DURING_WARMUP_MS")) {
    // The child: no library path set, as in the application.
    static int quitAfterMs = std::atoi(child);
    GApplication* app = g_application_new("id.tadarima.test.warmup", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication* a, gpointer) {
                       g_application_hold(a);  // as the window does
                       spawn(Inference::i().load(TD_SYNTH_MODEL_PATH), "[warmup]");
                       g_timeout_add(
                           static_cast<guint>(quitAfterMs),
                           +[](gpointer p) -> gboolean {
                             g_application_quit(G_APPLICATION(p));
                             return G_SOURCE_REMOVE;
                           },
                           a);
                     }),
                     nullptr);
    EXPECT_EQ(g_application_run(app, 0, nullptr), 0);
    EXPECT_EQ(modelThreads(), 0);
    EXPECT_EQ(outcome(Inference::i().reset()), "Bad state: isolate ORT berhenti");
    g_object_unref(app);
    return;
  }
  for (const char* ms : {"0", "60", "160", "260"}) {
    SCOPED_TRACE(ms);
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE));
    g_subprocess_launcher_setenv(launcher, "TD_QUIT_DURING_WARMUP_MS", ms, TRUE);
    GError* error = nullptr;
    GSubprocess* child = g_subprocess_launcher_spawn(
        launcher, &error, "/proc/self/exe",
        "--gtest_filter=Worker.QuittingTheApplicationDuringTheWarmUpEndsTheWorkerFirst", nullptr);
    g_object_unref(launcher);
    ASSERT_NE(child, nullptr) << (error ? error->message : "");
    gchar* out = nullptr;
    ASSERT_TRUE(g_subprocess_communicate_utf8(child, nullptr, nullptr, &out, nullptr, &error));
    EXPECT_TRUE(g_subprocess_get_if_exited(child) && g_subprocess_get_exit_status(child) == 0) << out;
    EXPECT_NE(std::string(out ? out : "").find("[  PASSED  ] 1 test"), std::string::npos) << out;
    g_free(out);
    g_object_unref(child);
  }
}

}  // namespace
}  // namespace td
