// One reading session end to end: a WAV of tones played in real time by the GStreamer recorder
// plug-in → SessionRecorder → the engine → hits. On the device: the worker with the real ONNX
// Runtime on the synthetic model, then CoverageSync → POST /me/coverage on the fake service. Remote:
// the same audio over the fake's /align.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <cmath>
#include <fstream>

#include "align_script.h"
#include "alignment/coverage_sync.h"
#include "alignment/model_store.h"
#include "alignment/on_device_engine.h"
#include "alignment/ort_runtime.h"
#include "alignment/remote_engine.h"
#include "api/base.h"
#include "audio/session_recorder.h"
#include "auth/auth.h"
#include "fake_service/routes/routes.h"
#include "net/net.h"
#include "record_linux_plugin.h"
#include "support/loop.h"
#include "synth_model.h"

namespace td {
namespace {

struct Tone {
  int token;  // 0: silence
  int ms;
};

std::vector<std::uint8_t> tonePcm(const std::vector<Tone>& tones) {
  std::vector<std::uint8_t> pcm;
  for (const auto& t : tones)
    for (int i = 0; i < t.ms * 16; ++i) {
      const double v = t.token ? 0.25 * std::sin(2 * M_PI * kSynthToneHz[t.token] * i / 16000.0) : 0.0;
      const auto q = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767)));
      pcm.push_back(static_cast<std::uint8_t>(q & 0xff));
      pcm.push_back(static_cast<std::uint8_t>(q >> 8));
    }
  return pcm;
}

void writeWav(const std::string& path, const std::vector<std::uint8_t>& pcm) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) { out.put(static_cast<char>(v & 0xff)).put(static_cast<char>(v >> 8)); };
  out.write("RIFF", 4);
  u32(36 + static_cast<std::uint32_t>(pcm.size()));
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(16000);
  u32(32000);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(static_cast<std::uint32_t>(pcm.size()));
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
}

// Word 11 = tokens 1 2 at 400 ms, word 12 = token 3 at 840 ms, word 13 = tokens 4 5 at 1160 ms, word
// 14 = token 6 at 1600 ms, word 15 = token 7 at 1920 ms: a row of words, as a recitation of the page
// gives.
const std::vector<Tone> kRecitation = {{0, 400}, {1, 160}, {2, 160}, {0, 120}, {3, 200}, {0, 120}, {4, 160},
                                       {5, 160}, {0, 120}, {6, 200}, {0, 120}, {7, 200}, {0, 1200}};

class SessionEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    gchar* d = g_dir_make_tmp("td-e2e-XXXXXX", nullptr);
    dir = d;
    g_free(d);
    pcm = tonePcm(kRecitation);
    wav = dir + "/recitation.wav";
    writeWav(wav, pcm);
    setBaseUrl(fake.baseUrl());
    fake::routes::installDefaults(fake);
    auth.emplace(test::await(Auth::load(Prefs::Options{dir, Prefs::Secrets::kOff})));
    test::await(auth->save("tok-7", 7, "Ani"));
  }
  void TearDown() override {
    setBaseUrl(std::nullopt);
    g_unlink(wav.c_str());
    g_unlink((dir + "/preferences.json").c_str());
    g_rmdir(dir.c_str());
  }

  // Plays the file through the recorder into `feed` until the file's bytes and `afterMs` of what
  // follows them have been delivered; returns the voiced time.
  std::int64_t record(std::function<void(const SessionRecorder::Bytes&)> feed, SessionRecorder*& out, int afterMs = 0) {
    embed::GstAudioRecorder platform({embed::GstAudioRecorder::Source::Kind::File, wav});
    std::size_t delivered = 0;
    SessionRecorder recorder(&platform, [&](const SessionRecorder::Bytes& b) {
      delivered += b.size();
      feed(b);
    });
    out = &recorder;
    test::await(recorder.start());
    EXPECT_TRUE(test::runUntil([&] { return delivered >= pcm.size() + static_cast<std::size_t>(afterMs) * 32; },
                               std::chrono::seconds(30)));
    test::await(recorder.stop());
    out = nullptr;
    return recorder.voicedMs();
  }

  fake::FakeService fake;
  std::string dir, wav;
  std::vector<std::uint8_t> pcm;
  std::optional<Auth> auth;
};

TEST_F(SessionEndToEnd, OnDeviceHitsAreUploadedAsCoverage) {
  OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  Inference inference;
  OnDeviceAlignmentEngine engine(TD_SYNTH_MODEL_PATH,
                                 MushafTokens::parse(
                                     R"({"11": [1, 2], "12": [3], "13": [4, 5], "14": [6], "15": [7]})"),
                                 std::nullopt, inference);
  test::await(engine.start({11, 12, 13, 14, 15}), std::chrono::seconds(60));

  SessionRecorder* live = nullptr;
  CoverageSync<api::MyStats>::Callbacks cb;
  cb.upload = [&](CoverageChunk c) -> Task<std::optional<api::MyStats>> {
    api::CoverageUpload u;
    u.pageStart = 3;
    u.pageEnd = 3;
    u.voicedMs = c.voicedMs;
    u.modelVersion = modelVersion();
    for (const auto& h : c.hits) u.hits.push_back({h.wordId, h.tMs, h.confidence});
    u.readWords = c.readWords;
    u.final = c.isFinal;
    u.wantStats = c.wantStats;
    u.clientUuid = "e2e-session";
    return api::uploadCoverage(*auth, std::move(u));
  };
  std::int64_t voiced = 0;
  cb.inferredIds = [] { return WordIdSet{}; };
  cb.missPayload = [](const WordIdSet&) { return std::vector<TajwidMissEntry>{}; };
  cb.rulesPayload = [] { return std::vector<TajwidRuleCount>{}; };
  cb.voicedMs = [&] { return live ? live->voicedMs() : voiced; };
  cb.onThreshold = [] {};
  CoverageSync<api::MyStats> sync(std::move(cb));
  auto sub = engine.hits().listen([&](const WordHit& h) { sync.addHit(h); });

  std::size_t fed = 0;
  voiced = record(
      [&](const SessionRecorder::Bytes& b) {
        fed += b.size();
        (void)engine.feed(b);
      },
      live);
  EXPECT_GE(fed, pcm.size());
  test::await(engine.stop(), std::chrono::seconds(30));
  auto stats = test::await(sync.flush(true, true));
  EXPECT_TRUE(stats.has_value());

  auto upload = fake.last("POST", "/me/coverage");
  ASSERT_TRUE(upload);
  const auto body = upload->json();
  EXPECT_EQ(body["model_version"], "on-device-v3");
  EXPECT_EQ(body["voiced_ms"], voiced);
  EXPECT_GT(voiced, 0);
  std::vector<std::string> got;
  for (const auto& h : body["hits"])
    got.push_back(h["word_id"].dump() + "@" + h["t_ms"].dump() +
                  (h["confidence"].get<double>() > 0.95 ? " sure" : " unsure"));
  EXPECT_EQ(got,
            (std::vector<std::string>{"11@400 sure", "12@840 sure", "13@1160 sure", "14@1600 sure", "15@1920 sure"}));
  EXPECT_EQ(fake.count("POST", "/me/coverage"), 1u);
  EXPECT_EQ(upload->header("Authorization"), "Bearer tok-7");
}

// A file that ends with its last word: the silence the recorder goes on with decides the last words
// while the engine still runs; and "Selesai" right at the file's end still brings the last word, whose
// sound the worker was holding back.
TEST_F(SessionEndToEnd, TheEndOfAFileMarksItsLastWords) {
  OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  std::vector<Tone> tones(kRecitation.begin(), kRecitation.end() - 1);  // no silence after word 15
  pcm = tonePcm(tones);
  writeWav(wav, pcm);
  Inference inference;
  const auto tokens = R"({"11": [1, 2], "12": [3], "13": [4, 5], "14": [6], "15": [7], "16": [8]})";
  for (const bool waitForSilence : {true, false}) {
    SCOPED_TRACE(waitForSilence ? "the recorder's silence" : "Selesai at the end");
    OnDeviceAlignmentEngine engine(TD_SYNTH_MODEL_PATH, MushafTokens::parse(tokens), std::nullopt, inference);
    test::await(engine.start({11, 12, 13, 14, 15, 16}), std::chrono::seconds(60));
    std::vector<std::int64_t> heard;
    auto sub = engine.hits().listen([&](const WordHit& h) { heard.push_back(h.wordId); });
    SessionRecorder* live = nullptr;
    // The aligner decides 2 s behind the audio, the model a chunk of up to 0.6 s behind that.
    (void)record([&](const SessionRecorder::Bytes& b) { (void)engine.feed(b); }, live, waitForSilence ? 3200 : 0);
    if (waitForSilence) {
      ASSERT_TRUE(test::runUntil([&] { return heard.size() == 5; }, std::chrono::seconds(10)));
      EXPECT_TRUE(!engine.stopped());
    }
    test::await(engine.stop(), std::chrono::seconds(30));
    EXPECT_EQ(heard, (std::vector<std::int64_t>{11, 12, 13, 14, 15}));
  }
}

TEST_F(SessionEndToEnd, RemoteSessionStreamsTheAudioAndReceivesHits) {
  auto script = std::make_shared<test::AlignScript>();
  script->hitsAfterBytes = 32000;  // a second of audio
  script->hitsMessage = {{"hits", {{11, 400, 0.97}, {12, 840, 0.88}}}};
  fake.onWebSocket("/align", test::alignHandler(script));

  SessionRecorder* live = nullptr;
  std::int64_t voiced = 0;  // the recorder's count once it is gone
  RemoteAlignmentOptions o;
  o.userId = 7;
  o.pageStart = 3;
  o.pageEnd = 3;
  o.token = "tok-7";
  o.voicedMs = [&] { return live ? live->voicedMs() : voiced; };
  RemoteAlignmentEngine engine(fake.wsUrl() + "/align", o);
  std::vector<std::string> hits;
  auto sub = engine.hits().listen([&](const WordHit& h) { hits.push_back(h.toString()); });
  test::await(engine.start({11, 12, 13}));

  voiced = record([&](const SessionRecorder::Bytes& b) { (void)engine.feed(b); }, live);
  test::await(engine.stop(), std::chrono::seconds(40));

  EXPECT_EQ(hits, (std::vector<std::string>{"WordHit(11 @400ms 0.97)", "WordHit(12 @840ms 0.88)"}));
  auto conns = fake.wsConnections("/align");
  ASSERT_EQ(conns.size(), 1u);
  std::size_t audio = 0;
  int voicedReports = 0;
  for (const auto& f : conns[0]->frames()) {
    if (f.binary)
      audio += f.data.size();
    else if (f.data.rfind("{\"voiced_ms\":", 0) == 0)
      ++voicedReports;
  }
  EXPECT_GE(audio, pcm.size());
  EXPECT_EQ(audio % 3200, 0u);  // the file's last chunk filled with the silence after it
  EXPECT_EQ(voicedReports, 1);  // the session is shorter than 5 s
  EXPECT_EQ(conns[0]->frames().front().json()["expected_word_ids"], (fake::Json{11, 12, 13}));
  EXPECT_EQ(conns[0]->frames().back().data, R"({"stop":{"voiced_ms":)" + std::to_string(voiced) + "}}");
  EXPECT_FALSE(conns[0]->isOpen());
  EXPECT_EQ(fake.count("POST", "/me/coverage"), 0u);
}

}  // namespace
}  // namespace td
