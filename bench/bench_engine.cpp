// Recitation engine: filter bank, aligner frame, model run, phoneme reference load.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>

#include "alignment/kaldi_fbank.h"
#include "alignment/mushaf_tokens.h"
#include "alignment/online_aligner.h"
#include "alignment/ort_api.h"
#include "alignment/ort_runtime.h"
#include "alignment/streaming_model.h"
#include "alignment/zipformer_state.h"
#include "core/paths.h"
#include "support/loop.h"

namespace {

using namespace td;

// 60 s of noise in the microphone's 100 ms chunks.
void BM_Fbank60s(benchmark::State& state) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> d(-0.3f, 0.3f);
  std::vector<float> audio(60 * 16000);
  for (auto& s : audio) s = d(rng);
  std::vector<KaldiFbankStreamer::Frame> out;
  out.reserve(6000);
  for (auto _ : state) {
    KaldiFbankStreamer f;
    out.clear();
    for (std::size_t i = 0; i < audio.size(); i += 1600) f.feed(std::span(audio.data() + i, 1600), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["frames"] = static_cast<double>(out.size());
}
BENCHMARK(BM_Fbank60s)->Unit(benchmark::kMillisecond);

// One model frame on a page of N words of 6 tokens each, in steady state (every frame commits one).
void BM_AlignerFrame(benchmark::State& state) {
  const int words = static_cast<int>(state.range(0));
  std::mt19937 rng(2);
  std::vector<WordEntry> entries;
  for (int w = 0; w < words; ++w) {
    WordEntry e{{}, w};
    for (int t = 0; t < 6; ++t) e.tokens.push_back(static_cast<std::int32_t>(rng() % 250));
    entries.push_back(std::move(e));
  }
  OnlineAligner a(buildGraph(entries));
  std::uniform_real_distribution<float> lp(-12.0f, -0.01f);
  constexpr int kRows = 64;
  std::vector<CtcChunk> rows(kRows);
  for (auto& r : rows) {
    r.frames = 1;
    r.vocab = 251;
    r.logits.resize(251);
    for (auto& v : r.logits) v = lp(rng);
  }
  for (int i = 0; i < 60; ++i) (void)a.step(rows[i % kRows]);
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(a.step(rows[i++ % kRows]));
  state.counters["states"] = a.graph().states();
  state.counters["arcs"] = static_cast<double>(a.graph().arcFrom.size());
}
BENCHMARK(BM_AlignerFrame)->Arg(50)->Arg(150)->Arg(200)->Arg(300)->Unit(benchmark::kMicrosecond);

// One run of the synthetic model (61 × 80 in, 12 × 251 and the 98 state tensors out).
void BM_ModelRun(benchmark::State& state) {
  const std::string model = std::string(TD_TEST_BUILD_DIR) + "/test_assets/zipformer_synth.onnx";
  if (!g_file_test(model.c_str(), G_FILE_TEST_EXISTS)) {
    state.SkipWithError("build the synthetic model first (ninja td_synth_model_files)");
    return;
  }
  OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  static OrtEnvironment env;
  Worker w;
  w.load(env, model);
  std::vector<float> x(61 * 80, -15.9f);
  for (auto _ : state) benchmark::DoNotOptimize(w.runChunk(x));
}
BENCHMARK(BM_ModelRun)->Unit(benchmark::kMicrosecond);

// The worker's chunk (Worker::runChunk: the model run with the state carried in and out, and the
// log-probabilities copied out) against a bare ONNX Runtime run of the same model on the same
// inputs through the C API: a session with the same options, input tensors made once over
// preallocated buffers, run options made once, outputs made by ONNX Runtime and released ("bare");
// and the same with the 97 float state outputs written into tensors made once ("bare_prealloc").
// They alternate in blocks of 100 calls (call by call, each one's spinning thread pool slows the
// others); the medians per call and the ratios are the counters.
void BM_ModelChunkVsBareRun(benchmark::State& state) {
  const std::string model = std::string(TD_TEST_BUILD_DIR) + "/test_assets/zipformer_synth.onnx";
  if (!g_file_test(model.c_str(), G_FILE_TEST_EXISTS)) {
    state.SkipWithError("build the synthetic model first (ninja td_synth_model_files)");
    return;
  }
  OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  static OrtEnvironment env;
  const auto& rt = OrtRuntime::get();
  auto check = [&](ort::Status* st, const char* what) { rt.check(st, what); };

  ort::SessionOptions* opts = nullptr;
  check(rt.fn<ort::CreateSessionOptionsFn>(ort::kCreateSessionOptions)(&opts), "options");
  check(rt.fn<ort::SetThreadsFn>(ort::kSetIntraOpNumThreads)(opts, 4), "intra");
  check(rt.fn<ort::SetThreadsFn>(ort::kSetInterOpNumThreads)(opts, 1), "inter");
  check(rt.fn<ort::SetGraphOptimizationFn>(ort::kSetSessionGraphOptimizationLevel)(opts, ort::GraphOptimization::basic),
        "optimisation");
  ort::Session* session = nullptr;
  check(rt.fn<ort::CreateSessionFn>(ort::kCreateSession)(env.get(), model.c_str(), opts, &session), "session");
  rt.fn<ort::ReleaseFn<ort::SessionOptions>>(ort::kReleaseSessionOptions)(opts);
  ort::MemoryInfo* cpu = nullptr;
  check(rt.fn<ort::CreateCpuMemoryInfoFn>(ort::kCreateCpuMemoryInfo)(ort::AllocatorType::device, ort::MemType::standard,
                                                                     &cpu),
        "memory info");
  ort::RunOptions* runOptions = nullptr;
  check(rt.fn<ort::CreateRunOptionsFn>(ort::kCreateRunOptions)(&runOptions), "run options");

  const auto& table = zfStateTable();
  std::vector<float> x(61 * 80, -15.9f);
  std::vector<std::vector<float>> states(table.size());
  std::int64_t lens = 0;
  const std::int64_t xShape[] = {1, 61, 80};
  std::vector<const char*> inNames{"x"}, outNames{"log_probs"};
  std::vector<ort::Value*> inputs;
  auto over = [&](void* data, std::size_t bytes, const std::int64_t* shape, std::size_t dims, ort::ElementType type) {
    ort::Value* v = nullptr;
    check(rt.fn<ort::CreateTensorWithDataFn>(ort::kCreateTensorWithDataAsOrtValue)(cpu, data, bytes, shape, dims, type,
                                                                                   &v),
          "tensor");
    inputs.push_back(v);
  };
  over(x.data(), x.size() * sizeof(float), xShape, 3, ort::ElementType::float32);
  for (std::size_t i = 0; i < table.size(); ++i) {
    inNames.push_back(table[i].name.c_str());
    outNames.push_back(table[i].outName.c_str());
    if (table[i].isInt64) {
      over(&lens, sizeof lens, table[i].shape.data(), table[i].shape.size(), ort::ElementType::int64);
    } else {
      states[i].assign(table[i].elementCount(), 0.0f);
      over(states[i].data(), states[i].size() * sizeof(float), table[i].shape.data(), table[i].shape.size(),
           ort::ElementType::float32);
    }
  }
  // Output tensors of the second variant: the float states over buffers of their own.
  std::vector<std::vector<float>> stateOut(table.size());
  std::vector<ort::Value*> preallocated(outNames.size(), nullptr);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].isInt64) continue;
    stateOut[i].assign(table[i].elementCount(), 0.0f);
    check(rt.fn<ort::CreateTensorWithDataFn>(
              ort::kCreateTensorWithDataAsOrtValue)(cpu, stateOut[i].data(), stateOut[i].size() * sizeof(float),
                                                    table[i].shape.data(), table[i].shape.size(),
                                                    ort::ElementType::float32, &preallocated[i + 1]),
          "tensor");
  }
  std::vector<ort::Value*> outputs(outNames.size());
  auto bareRun = [&](bool intoPreallocated) {
    if (intoPreallocated)
      outputs = preallocated;
    else
      std::fill(outputs.begin(), outputs.end(), nullptr);
    check(rt.fn<ort::RunFn>(ort::kRun)(session, runOptions, inNames.data(), inputs.data(), inputs.size(),
                                       outNames.data(), outNames.size(), outputs.data()),
          "run");
    for (std::size_t i = 0; i < outputs.size(); ++i)
      if (outputs[i] != preallocated[i]) rt.fn<ort::ReleaseFn<ort::Value>>(ort::kReleaseValue)(outputs[i]);
  };

  Worker w;
  w.load(env, model);
  for (int i = 0; i < 20; ++i) {  // warm them up
    benchmark::DoNotOptimize(w.runChunk(x));
    bareRun(false);
    bareRun(true);
  }
  std::vector<double> chunkUs, bareUs, preallocUs;
  using Clock = std::chrono::steady_clock;
  auto us = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(w.runChunk(x));
      chunkUs.push_back(us(Clock::now() - t0));
    }
    for (int i = 0; i < 100; ++i) {
      const auto t0 = Clock::now();
      bareRun(false);
      bareUs.push_back(us(Clock::now() - t0));
    }
    for (int i = 0; i < 100; ++i) {
      const auto t0 = Clock::now();
      bareRun(true);
      preallocUs.push_back(us(Clock::now() - t0));
    }
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double chunk = median(chunkUs), bare = median(bareUs), prealloc = median(preallocUs);
  state.counters["chunk_us"] = chunk;
  state.counters["bare_us"] = bare;
  state.counters["bare_prealloc_us"] = prealloc;
  state.counters["ratio"] = chunk / bare;
  state.counters["ratio_prealloc"] = chunk / prealloc;

  for (auto* v : inputs) rt.fn<ort::ReleaseFn<ort::Value>>(ort::kReleaseValue)(v);
  for (auto* v : preallocated)
    if (v) rt.fn<ort::ReleaseFn<ort::Value>>(ort::kReleaseValue)(v);
  rt.fn<ort::ReleaseFn<ort::RunOptions>>(ort::kReleaseRunOptions)(runOptions);
  rt.fn<ort::ReleaseFn<ort::MemoryInfo>>(ort::kReleaseMemoryInfo)(cpu);
  rt.fn<ort::ReleaseFn<ort::Session>>(ort::kReleaseSession)(session);
}
BENCHMARK(BM_ModelChunkVsBareRun)->Iterations(20)->Unit(benchmark::kMillisecond);

// Reading and parsing a stored phoneme reference of 80,000 words (loadCached).
void BM_PhonemeLoad80k(benchmark::State& state) {
  char* dir = g_dir_make_tmp("td-bench-XXXXXX", nullptr);
  setAppSupportDirectory(std::string(dir));
  const std::string path = std::string(dir) + "/" + MushafTokens::kFileName;
  std::mt19937 rng(3);
  std::string text = "{";
  for (int w = 1; w <= 80000; ++w) {
    if (w > 1) text += ", ";
    text += "\"" + std::to_string(w) + "\": [";
    const int n = 3 + static_cast<int>(rng() % 5);
    for (int t = 0; t < n; ++t) text += (t ? ", " : "") + std::to_string(rng() % 250);
    text += "]";
  }
  text += "}";
  std::ofstream(path, std::ios::binary) << text;
  std::size_t words = 0;
  for (auto _ : state) {
    auto t = td::test::await(MushafTokens::loadCached());
    words = t ? t->wordCount() : 0;
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["words"] = static_cast<double>(words);
  g_remove(path.c_str());
  g_rmdir(dir);
  g_free(dir);
  setAppSupportDirectory(std::nullopt);
}
BENCHMARK(BM_PhonemeLoad80k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
