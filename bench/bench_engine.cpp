// Recitation engine: filter bank, aligner frame, model run, phoneme reference load, and where a
// page's runs of words stand elsewhere in the Mushaf (the index, once a session, and a page's table,
// at every anchor).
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
#include "alignment/phrase_index.h"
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
// log-probabilities copied out) against a bare ONNX Runtime run of the same model through the C
// API doing the least the same work needs: a session with the same options, run options made once,
// every input and output a tensor made once over a buffer of its own, and the state carried from
// run to run in two sets that swap after each run, as the worker's do.
// Only one of the two sessions exists at a time: each has its own pool of 4 intra-op threads that
// spin for a while after a run, and two pools spinning side by side slow each other. So every
// iteration makes the worker's session and the bare one in turn (the order alternates), warms each
// with 20 untimed runs, times 100 and releases it; the medians per run and their ratio are the
// counters.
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
  const auto& table = zfStateTable();
  constexpr int kWarm = 20, kTimed = 100;
  std::vector<float> x(61 * 80, -15.9f);
  using Clock = std::chrono::steady_clock;
  auto us = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
  std::vector<double> chunkUs, bareUs;

  auto workerBlock = [&] {
    Worker w;
    w.load(env, model);
    for (int i = 0; i < kWarm; ++i) benchmark::DoNotOptimize(w.runChunk(x));
    for (int i = 0; i < kTimed; ++i) {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(w.runChunk(x));
      chunkUs.push_back(us(Clock::now() - t0));
    }
  };

  auto bareBlock = [&] {
    ort::SessionOptions* opts = nullptr;
    check(rt.fn<ort::CreateSessionOptionsFn>(ort::kCreateSessionOptions)(&opts), "options");
    check(rt.fn<ort::SetThreadsFn>(ort::kSetIntraOpNumThreads)(opts, 4), "intra");
    check(rt.fn<ort::SetThreadsFn>(ort::kSetInterOpNumThreads)(opts, 1), "inter");
    check(rt.fn<ort::SetGraphOptimizationFn>(ort::kSetSessionGraphOptimizationLevel)(opts,
                                                                                     ort::GraphOptimization::basic),
          "optimisation");
    ort::Session* session = nullptr;
    check(rt.fn<ort::CreateSessionFn>(ort::kCreateSession)(env.get(), model.c_str(), opts, &session), "session");
    rt.fn<ort::ReleaseFn<ort::SessionOptions>>(ort::kReleaseSessionOptions)(opts);
    ort::RunOptions* runOptions = nullptr;
    check(rt.fn<ort::CreateRunOptionsFn>(ort::kCreateRunOptions)(&runOptions), "run options");

    std::vector<const char*> inNames{"x"}, outNames{"log_probs"};
    for (const auto& row : table) {
      inNames.push_back(row.name.c_str());
      outNames.push_back(row.outName.c_str());
    }
    // One run with outputs made by ONNX Runtime tells the log-probabilities' shape and the type of
    // the new processed length.
    std::vector<OrtTensor> tensors;
    std::vector<std::vector<float>> stateF[2];
    std::int64_t lens[2] = {0, 0};
    std::vector<const ort::Value*> inputs[2];
    std::vector<ort::Value*> outputs[2];
    auto over = [&](void* data, std::size_t bytes, std::span<const std::int64_t> shape, ort::ElementType type) {
      tensors.push_back(OrtTensor::over(data, bytes, shape, type));
      return tensors.back().get();
    };
    static const std::int64_t xShape[] = {1, 61, 80};
    ort::Value* xIn = over(x.data(), x.size() * sizeof(float), xShape, ort::ElementType::float32);
    for (int k = 0; k < 2; ++k) {
      stateF[k].resize(table.size());
      inputs[k].push_back(xIn);
      for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].isInt64) {
          inputs[k].push_back(over(&lens[k], sizeof lens[k], table[i].shape, ort::ElementType::int64));
          continue;
        }
        stateF[k][i].assign(table[i].elementCount(), 0.0f);
        inputs[k].push_back(
            over(stateF[k][i].data(), stateF[k][i].size() * sizeof(float), table[i].shape, ort::ElementType::float32));
      }
    }
    std::vector<ort::Value*> probe(outNames.size(), nullptr);
    check(rt.fn<ort::RunFn>(ort::kRun)(session, runOptions, inNames.data(), inputs[0].data(), inputs[0].size(),
                                       outNames.data(), outNames.size(), probe.data()),
          "run");
    const auto lpInfo = OrtTensor(probe.front()).info();
    const auto lensInfo = OrtTensor(probe.back()).info();
    for (std::size_t i = 1; i + 1 < probe.size(); ++i) OrtTensor release(probe[i]);
    if (lensInfo.type != ort::ElementType::int64) {
      state.SkipWithError("the model's new processed length is not int64");
      return;
    }
    std::vector<float> logProbs(lpInfo.count);
    ort::Value* lpOut = over(logProbs.data(), logProbs.size() * sizeof(float), lpInfo.shape, ort::ElementType::float32);
    // Set k reads its state and writes the new one into the other set.
    for (int k = 0; k < 2; ++k) {
      outputs[k].push_back(lpOut);
      for (std::size_t i = 1; i < inputs[1 - k].size(); ++i)
        outputs[k].push_back(const_cast<ort::Value*>(inputs[1 - k][i]));
    }
    int cur = 0;
    auto bareRun = [&] {
      check(rt.fn<ort::RunFn>(ort::kRun)(session, runOptions, inNames.data(), inputs[cur].data(), inputs[cur].size(),
                                         outNames.data(), outNames.size(), outputs[cur].data()),
            "run");
      cur = 1 - cur;
    };
    for (int i = 0; i < kWarm; ++i) bareRun();
    for (int i = 0; i < kTimed; ++i) {
      const auto t0 = Clock::now();
      bareRun();
      benchmark::DoNotOptimize(logProbs.data());
      bareUs.push_back(us(Clock::now() - t0));
    }
    // The state went round: the synthetic model adds one per run.
    const auto firstFloat = std::find_if(table.begin(), table.end(), [](const ZfState& r) { return !r.isInt64; });
    if (lens[cur] <= 0 || stateF[cur][std::size_t(firstFloat - table.begin())][0] < kWarm + kTimed)
      state.SkipWithError("the bare run did not carry its state");
    tensors.clear();
    rt.fn<ort::ReleaseFn<ort::RunOptions>>(ort::kReleaseRunOptions)(runOptions);
    rt.fn<ort::ReleaseFn<ort::Session>>(ort::kReleaseSession)(session);
  };

  int round = 0;
  for (auto _ : state) {
    if (round++ % 2 == 0) {
      workerBlock();
      bareBlock();
    } else {
      bareBlock();
      workerBlock();
    }
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  if (chunkUs.empty() || bareUs.empty()) return;
  const double chunk = median(chunkUs), bare = median(bareUs);
  state.counters["chunk_us"] = chunk;
  state.counters["bare_prealloc_us"] = bare;
  state.counters["ratio"] = chunk / bare;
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

// The demo's phoneme reference of the whole Mushaf (scripts/setup makes it), parsed once.
const MushafTokens* demoTokens(benchmark::State& state) {
  static const std::optional<MushafTokens> tokens = []() -> std::optional<MushafTokens> {
    std::ifstream in(std::string(TD_SOURCE_DIR) + "/third_party/speech/mushaf_phonemes.json", std::ios::binary);
    if (!in) return std::nullopt;
    return MushafTokens::parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }();
  if (!tokens) state.SkipWithError("no third_party/speech/mushaf_phonemes.json (scripts/setup)");
  return tokens ? &*tokens : nullptr;
}

// The index of every word of the Mushaf, made at a session's start (off the UI thread).
void BM_PhraseIndexOfTheMushaf(benchmark::State& state) {
  const MushafTokens* tokens = demoTokens(state);
  if (!tokens) return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    PhraseIndex index(*tokens);
    bytes = index.bytes();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["words"] = static_cast<double>(tokens->wordCount());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_PhraseIndexOfTheMushaf)->Unit(benchmark::kMillisecond);

// A page's table, made at every anchor: 150 words from the given id (Al-Baqarah's, whose words stand
// in many other places; Al-Mursalat's refrain page; the last page's short words).
void BM_PageDistinctness(benchmark::State& state) {
  const MushafTokens* tokens = demoTokens(state);
  if (!tokens) return;
  static const PhraseIndex index(*tokens);
  std::vector<std::int64_t> ids;
  for (std::int64_t id = state.range(0); id < state.range(0) + 150; ++id) ids.push_back(id);
  for (auto _ : state) benchmark::DoNotOptimize(index.forPage(ids));
}
BENCHMARK(BM_PageDistinctness)->Arg(1500)->Arg(74880)->Arg(77280)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
