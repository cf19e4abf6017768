// The model run against the real ONNX Runtime on the synthetic model.
#include <gtest/gtest.h>

#include <algorithm>

#include "alignment/mushaf_tokens.h"
#include "alignment/online_aligner.h"
#include "alignment/streaming_model.h"
#include "core/errors.h"
#include "core/log.h"
#include "tones.h"

namespace td {
namespace {

// Tests run outside bin/, so the library is named by its path there.
const bool kLibrarySet = (OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0"),
                          true);

const OrtEnvironment& env() {
  static OrtEnvironment* e = new OrtEnvironment();  // one per process, as in the worker
  return *e;
}

std::vector<std::uint8_t> silence(std::size_t samples) { return std::vector<std::uint8_t>(2 * samples, 0); }

// Samples after which the filter bank has emitted n frames.
std::size_t samplesForFrames(std::size_t n) { return 280 + (n - 1) * 160; }

TEST(ModelRun, StateTableFollowsItsRule) {
  const auto& t = zfStateTable();
  ASSERT_EQ(t.size(), 98u);
  struct Row {
    std::size_t i;
    const char* name;
    std::vector<std::int64_t> shape;
  } rows[] = {
      {0, "cached_key_0", {256, 1, 128}},
      {1, "cached_nonlin_attn_0", {1, 1, 256, 144}},
      {3, "cached_val2_0", {256, 1, 48}},
      {5, "cached_conv2_0", {1, 192, 15}},
      {6 * 2 + 4, "cached_conv1_2", {1, 256, 15}},
      {6 * 6, "cached_key_6", {64, 1, 128}},
      {6 * 7 + 1, "cached_nonlin_attn_7", {1, 1, 32, 384}},
      {6 * 10 + 2, "cached_val1_10", {32, 1, 96}},
      {6 * 13 + 5, "cached_conv2_13", {1, 384, 7}},
      {6 * 15, "cached_key_15", {128, 1, 128}},
      {96, "embed_states", {1, 128, 3, 19}},
      {97, "processed_lens", {1}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(t[r.i].name, r.name);
    EXPECT_EQ(t[r.i].outName, std::string("new_") + r.name);
    EXPECT_EQ(t[r.i].shape, r.shape) << r.name;
  }
  EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const ZfState& s) { return s.isInt64; }), 1);
  EXPECT_TRUE(t[97].isInt64);
}

TEST(ModelRun, ChunksOfSixtyOneFramesWithTheStateFedBack) {
  EXPECT_EQ(OrtRuntime::get().version(), "1.22.0");
  Worker w;
  w.load(env(), TD_SYNTH_MODEL_PATH);
  EXPECT_FALSE(w.feed(silence(samplesForFrames(60))).has_value());
  EXPECT_EQ(w.queuedFrames(), 60u);
  EXPECT_EQ(w.processedLens(), 0);

  auto one = w.feed(silence(160));  // frame 60 completes the chunk 0..60
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->frames, kSynthFramesOut);
  EXPECT_EQ(one->vocab, kSynthVocab);
  EXPECT_EQ(one->logits.size(), static_cast<std::size_t>(kSynthFramesOut * kSynthVocab));
  EXPECT_EQ(w.queuedFrames(), 13u);  // frames 48..60 start the next chunk
  EXPECT_EQ(w.processedLens(), 1);
  for (const auto& s : w.stateF())
    for (float v : s) ASSERT_EQ(v, 1.0f);
  // Silence is the blank.
  for (int f = 0; f < one->frames; ++f) {
    const float* row = one->logits.data() + f * one->vocab;
    EXPECT_EQ(std::max_element(row, row + one->vocab) - row, kBlankClass);
  }

  auto two = w.feed(silence(96 * 160));  // queue 13 → 109: two runs in one feed
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->frames, 2 * kSynthFramesOut);
  EXPECT_EQ(w.queuedFrames(), 13u);
  EXPECT_EQ(w.processedLens(), 3);
  EXPECT_EQ(w.stateF()[96].front(), 3.0f);

  EXPECT_FALSE(w.feed({}).has_value());
  EXPECT_FALSE(w.feed(std::vector<std::uint8_t>{1}).has_value());  // an odd byte is ignored
}

TEST(ModelRun, ResetGivesTheLogitsOfAFreshWorker) {
  const auto audio = test::tonePcm({{0, 200}, {3, 300}, {7, 300}, {0, 400}});
  Worker fresh;
  fresh.load(env(), TD_SYNTH_MODEL_PATH);
  const auto first = fresh.feed(audio);
  ASSERT_TRUE(first.has_value());

  Worker w;
  w.load(env(), TD_SYNTH_MODEL_PATH);
  (void)w.feed(test::tonePcm({{5, 700}, {0, 333}}));
  w.reset();
  EXPECT_EQ(w.processedLens(), 0);
  EXPECT_EQ(w.queuedFrames(), 0u);
  const auto again = w.feed(audio);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->logits, first->logits);
  EXPECT_EQ(w.processedLens(), fresh.processedLens());
}

TEST(ModelRun, LoadFailuresAndRunsWithoutAModel) {
  std::vector<std::string> logs;
  setLogSink([&](const std::string& l) { logs.push_back(l); });
  Worker w;
  try {
    w.load(env(), "/nonexistent/model.onnx");
    FAIL();
  } catch (const OrtError& e) {
    EXPECT_NE(std::string(e.what()).find("CreateSession: "), std::string::npos) << e.what();
  }
  EXPECT_FALSE(w.loaded());
  try {
    (void)w.feed(silence(samplesForFrames(61)));
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Bad state: model belum dimuat");
  }
  w.load(env(), TD_SYNTH_MODEL_PATH);
  w.load(env(), "/nonexistent/model.onnx");  // a session exists: the path is not looked at
  EXPECT_TRUE(w.loaded());
  setLogSink(nullptr);
  // A run the model does not accept fails with ONNX Runtime's own message.
  OrtModelSession session(env(), TD_SYNTH_MODEL_PATH);
  std::vector<OrtTensor> in;
  const std::int64_t shape[] = {1};
  const float one = 1;
  in.push_back(OrtTensor::floats(std::span(&one, 1), shape));
  try {
    (void)session.run({"no_such_input"}, in, {"log_probs"});
    FAIL();
  } catch (const OrtError& e) {
    EXPECT_NE(std::string(e.what()).find("Run: "), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("no_such_input"), std::string::npos) << e.what();
  }
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].rfind("[ORT-ISO] model siap dalam ", 0), 0u) << logs[0];
}

// Tones → filter bank → ONNX Runtime → aligner: the recited words in order with their start times.
TEST(ModelRun, TonesToWordHits) {
  MushafTokens tokens = MushafTokens::parse(R"({"11": [1, 2], "12": [3], "13": [4, 5], "14": [6], "15": [7]})");
  const auto entries = tokens.tokensFor({11, 12, 13, 14, 15});
  // The words the path gives frames: what a word needs to be reported is the aligner's own table.
  OnlineAligner aligner(buildGraph(entries), std::nullopt, std::nullopt, HitEvidence::anyFrame());
  const auto audio = test::tonePcm({{0, 400},
                                    {1, 160},
                                    {2, 160},
                                    {0, 120},  // word 11 at 400 ms
                                    {3, 200},
                                    {0, 120},  // word 12 at 840 ms
                                    {4, 160},
                                    {5, 160},
                                    {0, 120},  // word 13 at 1160 ms
                                    {6, 200},
                                    {0, 1200}});  // word 14 at 1600 ms; 15 unread
  Worker w;
  w.load(env(), TD_SYNTH_MODEL_PATH);
  std::vector<WordHit> hits;
  for (std::size_t i = 0; i < audio.size(); i += 3200) {  // 100 ms chunks, as the microphone sends
    auto chunk = w.feed(std::span(audio.data() + i, std::min<std::size_t>(3200, audio.size() - i)));
    if (!chunk) continue;
    auto h = aligner.step(*chunk);
    hits.insert(hits.end(), h.begin(), h.end());
  }
  auto rest = aligner.flush();
  hits.insert(hits.end(), rest.begin(), rest.end());
  std::vector<std::string> got;
  for (const auto& h : hits) got.push_back(h.toString());
  EXPECT_EQ(got, (std::vector<std::string>{"WordHit(11 @400ms 1.00)", "WordHit(12 @840ms 1.00)",
                                           "WordHit(13 @1160ms 1.00)", "WordHit(14 @1600ms 1.00)"}));
}

}  // namespace
}  // namespace td
