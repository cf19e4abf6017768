// Recitation engine runtime: UI-thread time per answer of the speech-model worker, the worker's
// memory after loading the model, and the latency from the end of a recited word's tone to its hit.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <map>

#include "alignment/inference.h"
#include "alignment/on_device_engine.h"
#include "alignment/ort_runtime.h"

namespace {

using namespace td;

const std::string kModel = std::string(TD_TEST_BUILD_DIR) + "/test_assets/zipformer_synth.onnx";

bool prepare(benchmark::State& state) {
  static const bool once = (OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0"),
                            true);
  (void)once;
  if (!g_file_test(kModel.c_str(), G_FILE_TEST_EXISTS)) {
    state.SkipWithError("build the synthetic model first (ninja td_synth_model_files)");
    return false;
  }
  return true;
}

// Blocks in the main loop's poll until `done`: the UI thread spends CPU only on real work.
template <typename Done>
void waitBlocking(Done done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

template <typename T>
T awaitBlocking(Task<T>& t) {
  waitBlocking([&] { return t.done(); });
  return t.result();
}

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double rssMb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The synthetic model's tone of a token: the centre of mel band 20 + 4 (token - 1).
double toneHz(int token) {
  auto mel = [](double hz) { return 1127.0 * std::log(1.0 + hz / 700.0); };
  const double lo = mel(20.0), hi = mel(7600.0), delta = (hi - lo) / 81;
  const double m = lo + (20 + 4 * (token - 1) + 1) * delta;
  return 700.0 * (std::exp(m / 1127.0) - 1.0);
}

std::vector<std::uint8_t> tones(const std::vector<std::pair<int, int>>& segs) {
  std::vector<std::uint8_t> pcm;
  for (auto [token, ms] : segs)
    for (int i = 0; i < ms * 16; ++i) {
      const double v = token ? 0.25 * std::sin(2 * M_PI * toneHz(token) * i / 16000.0) : 0.0;
      const auto q = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767)));
      pcm.push_back(static_cast<std::uint8_t>(q & 0xff));
      pcm.push_back(static_cast<std::uint8_t>(q >> 8));
    }
  return pcm;
}

// Resident memory of the process before the worker exists and after it has loaded the model (the
// ONNX Runtime library, its environment and the session; the synthetic model itself is 350 KB).
void BM_WorkerMemoryAfterLoad(benchmark::State& state) {
  if (!prepare(state)) return;
  double before = 0, after = 0;
  for (auto _ : state) {
    before = rssMb();
    auto* inference = new Inference();  // kept: a worker lives as long as the process
    auto t = inference->load(kModel);
    awaitBlocking(t);
    after = rssMb();
  }
  state.counters["rss_before_MB"] = before;
  state.counters["rss_after_MB"] = after;
  state.counters["worker_MB"] = after - before;
}
BENCHMARK(BM_WorkerMemoryAfterLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

// UI-thread CPU time of one "feed" request: sending its bytes, and taking the reply off the loop
// (the worker's run is on its own thread). Audio of range(0) ms per request: 100 ms is the
// microphone's chunk (most answers carry no frames), 480 ms one model run.
void BM_WorkerAnswerUiTime(benchmark::State& state) {
  if (!prepare(state)) return;
  static Inference* inference = [] {
    auto* i = new Inference();
    auto t = i->load(kModel);
    awaitBlocking(t);
    return i;
  }();
  const auto pcm = tones({{3, static_cast<int>(state.range(0))}});
  double uiMs = 0;
  int withFrames = 0;
  for (auto _ : state) {
    const double t0 = threadCpuMs();
    auto t = inference->feed(pcm);
    auto answer = awaitBlocking(t);
    uiMs += threadCpuMs() - t0;
    if (answer) ++withFrames;
  }
  state.counters["ui_us_per_answer"] = uiMs * 1000 / static_cast<double>(state.iterations());
  state.counters["answers_with_frames"] = withFrames;
}
BENCHMARK(BM_WorkerAnswerUiTime)->Arg(100)->Arg(480)->Unit(benchmark::kMillisecond);

// Audio fed in real time (100 ms chunks every 100 ms) through the on-device engine; for each word,
// the wall time from feeding the chunk that holds the end of its last tone to its hit.
void BM_ToneEndToHit(benchmark::State& state) {
  if (!prepare(state)) return;
  static Inference* inference = [] {
    auto* i = new Inference();
    auto t = i->load(kModel);
    awaitBlocking(t);
    return i;
  }();
  // Words 11 (tokens 1 2), 12 (3), 13 (4 5); the tones of 11 and 12 end at 720 and 1040 ms. A word is
  // decided once the next one has begun and the aligner's lag of 50 frames (2 s) has passed; the
  // last word (13) waits for the stop's flush, so it is not measured.
  const auto pcm = tones({{0, 400}, {1, 160}, {2, 160}, {0, 120}, {3, 200}, {0, 120}, {4, 160}, {5, 160}, {0, 3200}});
  const std::map<std::int64_t, int> toneEndMs{{11, 720}, {12, 1040}};
  double total = 0, worst = 0;
  int count = 0;
  for (auto _ : state) {
    OnDeviceAlignmentEngine engine(kModel, MushafTokens::parse(R"({"11": [1, 2], "12": [3], "13": [4, 5]})"),
                                   std::nullopt, *inference);
    auto start = engine.start({11, 12, 13});
    awaitBlocking(start);
    std::map<int, gint64> fedAt;  // audio ms at the chunk's end → when it was fed
    std::map<std::int64_t, gint64> hitAt;
    auto sub = engine.hits().listen([&](const WordHit& h) { hitAt.emplace(h.wordId, g_get_monotonic_time()); });
    std::size_t pos = 0;
    bool fedAll = false;
    auto feedNext = [&] {
      const std::size_t n = std::min<std::size_t>(3200, pcm.size() - pos);
      (void)engine.feed(std::vector<std::uint8_t>(pcm.begin() + pos, pcm.begin() + pos + n));
      pos += n;
      fedAt[static_cast<int>(pos / 32)] = g_get_monotonic_time();
      fedAll = pos >= pcm.size();
    };
    struct Ctx {
      std::function<void()> fn;
      bool* fedAll;
    } ctx{feedNext, &fedAll};
    g_timeout_add(
        100,
        +[](gpointer p) -> gboolean {
          auto* c = static_cast<Ctx*>(p);
          c->fn();
          return *c->fedAll ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        &ctx);
    const gint64 deadline = g_get_monotonic_time() + 15 * G_USEC_PER_SEC;
    waitBlocking([&] { return (fedAll && hitAt.count(11) && hitAt.count(12)) || g_get_monotonic_time() > deadline; });
    if (!hitAt.count(11) || !hitAt.count(12)) {
      state.SkipWithError("no hits within 15 s");
      break;
    }
    auto stop = engine.stop();
    awaitBlocking(stop);
    for (auto [word, endMs] : toneEndMs) {
      const gint64 fed = fedAt.lower_bound(endMs)->second;
      const double ms = (hitAt.at(word) - fed) / 1000.0;
      total += ms;
      worst = std::max(worst, ms);
      ++count;
    }
  }
  if (count == 0) return;
  state.counters["mean_latency_ms"] = total / count;
  state.counters["worst_latency_ms"] = worst;
}
BENCHMARK(BM_ToneEndToHit)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
