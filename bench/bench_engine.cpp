// Recitation engine: filter bank, aligner frame, model run, phoneme reference load.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <fstream>
#include <random>

#include "alignment/kaldi_fbank.h"
#include "alignment/mushaf_tokens.h"
#include "alignment/online_aligner.h"
#include "alignment/streaming_model.h"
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
