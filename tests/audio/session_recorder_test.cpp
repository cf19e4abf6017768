/*
 * Checks how SessionRecorder measures audio chunks and passes them on, and how it behaves on
 * start, stop, failure and destruction. ScriptedRecorder takes the place of the platform: start
 * hands it the callbacks, and a test then pushes chunks through its onChunk, from where they go
 * through the meter to the test's own callback. The measuring test needs no platform and calls
 * onChunk on the recorder itself. Coroutines are run to their end with test::await, so the steps
 * finish in the order written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/session_recorder.h"
#include "core/errors.h"
#include "support/loop.h"

using namespace td;
using Bytes = SessionRecorder::Bytes;

namespace {

// The embedding's recorder plug-in as a test drives it: it keeps the callbacks it was given and
// delivers whatever the test pushes, also after stop (as a late platform callback would).
class ScriptedRecorder : public embed::AudioRecorder {
public:
  bool permission = true;
  bool startOk = true;
  std::string startError;
  int starts = 0;
  int stops = 0;
  bool recording = false;
  std::function<void(const Bytes&)> onChunk;
  std::function<void(const std::string&)> onError;

  bool hasPermission() override { return permission; }
  bool start(std::function<void(const Bytes&)> chunk, std::function<void(const std::string&)> error,
             std::string* message) override {
    ++starts;
    if (!startOk) {
      *message = startError;
      return false;
    }
    onChunk = std::move(chunk);
    onError = std::move(error);
    recording = true;
    return true;
  }
  void stop() override {
    ++stops;
    recording = false;
  }
  bool isRecording() const override { return recording; }
};

// Writes 16-bit samples with the low byte first: 1000 is 0x03e8 and gives e8 03. Going through
// uint16_t keeps the sign out of the shift, so -32768 gives 00 80. With an odd length the last
// byte stays 0.
Bytes constant(std::size_t bytes, std::int16_t sample) {
  Bytes out(bytes);
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    out[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) & 0xff);
    out[i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8);
  }
  return out;
}

// The meter's target for a constant chunk of `sample`.
double targetOf(double sample) {
  const double db = 20 * std::log10(std::abs(sample) / 32768.0);
  return std::clamp((db + 55) / 40, 0.0, 1.0);
}

}  // namespace

TEST(SessionRecorder, MeasuresEveryChunkInOrder) {
  std::vector<std::size_t> passed;
  SessionRecorder rec(nullptr, [&](const Bytes& b) { passed.push_back(b.size()); });
  int voicedChanges = 0;
  // Listeners hear of a changed value, not of each chunk: the seven chunks below give four calls.
  auto sub = rec.voiced.listen([&](const bool&) { ++voicedChanges; });

  struct Step {
    const char* what;
    Bytes chunk;
    bool voiced;
    std::int64_t voicedMs;  // total after the chunk
    double level;
  };
  const double t1000 = targetOf(1000);  // rms 1000/32768 ≈ 0.0305, about -30.3 dB
  // A chunk of 3200 bytes is 1600 samples and counts 100 ms, so 1599 samples are 99.9 ms, cut to
  // 99: 150 + 99 = 249. The level jumps to a higher target at once but falls slowly, to 0.75 of
  // the old level plus 0.25 of the target. The voiced threshold lies between constant samples of
  // 600 and 1000.
  const std::vector<Step> steps = {
      {"800 samples of 1000", constant(1600, 1000), true, 50, t1000},
      {"silence decays by 0.75", constant(3200, 0), false, 50, 0.75 * t1000},
      {"silence again", constant(3200, 0), false, 50, 0.75 * 0.75 * t1000},
      {"full scale rises at once", constant(3200, -32768), true, 150, 1.0},
      {"one byte is dropped", Bytes{0x7f}, true, 150, 1.0},
      {"odd length counts 1599 samples", constant(3199, 1000), true, 249, 0.75 + 0.25 * t1000},
      {"below the voiced threshold", constant(3200, 600), false, 249,
       0.75 * (0.75 + 0.25 * t1000) + 0.25 * targetOf(600)},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    rec.onChunk(s.chunk);
    EXPECT_EQ(rec.voiced.get(), s.voiced);
    EXPECT_EQ(rec.voicedMs(), s.voicedMs);
    EXPECT_NEAR(rec.level.get(), s.level, 1e-12);
  }
  EXPECT_NEAR(t1000, 0.6172, 1e-3);
  // Every chunk but the one-byte one went on unchanged.
  EXPECT_EQ(passed, (std::vector<std::size_t>{1600, 3200, 3200, 3200, 3199, 3200}));
  EXPECT_EQ(voicedChanges, 4);  // true, false, true, false
}

TEST(SessionRecorder, StartStopAndLateChunks) {
  ScriptedRecorder platform;
  int chunks = 0;
  SessionRecorder rec(&platform, [&](const Bytes&) { ++chunks; });
  test::await(rec.start());
  ASSERT_TRUE(platform.recording);
  platform.onChunk(constant(3200, 1000));
  EXPECT_EQ(chunks, 1);
  EXPECT_EQ(rec.voicedMs(), 100);

  test::await(rec.stop());
  test::await(rec.stop());
  // The second stop must not reach the platform again.
  EXPECT_EQ(platform.stops, 1);
  EXPECT_TRUE(rec.stopped());
  platform.onChunk(constant(3200, 1000));  // delivered after stop: dropped
  EXPECT_EQ(chunks, 1);
  EXPECT_EQ(rec.voicedMs(), 100);
  // The recorder was let go: the object cannot capture again.
  EXPECT_THROW(test::await(rec.start()), StateError);
  // The refused start failed before it reached the platform, whose counter also includes failed
  // attempts.
  EXPECT_EQ(platform.starts, 1);
}

TEST(SessionRecorder, StartFailurePassesThePlatformErrorOn) {
  ScriptedRecorder platform;
  platform.startOk = false;
  platform.startError = "pulsesrc: tidak ada perangkat";
  SessionRecorder rec(&platform, [](const Bytes&) {});
  // Caught by hand because the message is checked too, which EXPECT_THROW alone cannot do.
  try {
    test::await(rec.start());
    FAIL() << "start succeeded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "pulsesrc: tidak ada perangkat");
  }
  // With no platform at all, start fails with a StateError of its own.
  SessionRecorder none(nullptr, [](const Bytes&) {});
  EXPECT_THROW(test::await(none.start()), StateError);
}

TEST(SessionRecorder, DestroyedWhileRecordingStopsThePlatform) {
  ScriptedRecorder platform;
  int chunks = 0;
  {
    // The inner block ends the recorder's life before the checks, while platform and chunks, which
    // it refers to, live on.
    SessionRecorder rec(&platform, [&](const Bytes&) { ++chunks; });
    test::await(rec.start());
  }
  EXPECT_EQ(platform.stops, 1);
  platform.onChunk(constant(3200, 1000));  // must not reach the destroyed object
  EXPECT_EQ(chunks, 0);
}

TEST(SessionRecorder, MicPermission) {
  ScriptedRecorder platform;
  EXPECT_TRUE(test::await(requestMicPermission(&platform)));
  platform.permission = false;
  EXPECT_FALSE(test::await(requestMicPermission(&platform)));
  // Having no recorder counts as having no permission and is not an error.
  EXPECT_FALSE(test::await(requestMicPermission(nullptr)));
}
