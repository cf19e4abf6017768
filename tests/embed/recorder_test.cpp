#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <thread>

#include "record_linux_plugin.h"
#include "support/loop.h"
#include "support/pulse_server.h"
#include "support/temp_dir.h"

namespace {

using td::embed::GstAudioRecorder;
using Source = GstAudioRecorder::Source;

std::string temp_path(const char* name) {
  static const td::test::TempDir dir("td-recorder");
  return dir.file(name);
}

void put16(std::ofstream& out, uint16_t v) { out.put(char(v & 0xFF)).put(char(v >> 8)); }
void put32(std::ofstream& out, uint32_t v) {
  put16(out, uint16_t(v & 0xFFFF));
  put16(out, uint16_t(v >> 16));
}

// A 16 kHz mono 16-bit WAV of `samples`; returns the PCM bytes as they are in the file.
std::vector<uint8_t> write_wav(const std::string& path, const std::vector<int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  uint32_t data = uint32_t(samples.size() * 2);
  out.write("RIFF", 4);
  put32(out, 36 + data);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);
  put32(out, 16000);
  put32(out, 32000);
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, data);
  std::vector<uint8_t> bytes;
  for (int16_t s : samples) {
    auto u = uint16_t(s);
    bytes.push_back(uint8_t(u & 0xFF));
    bytes.push_back(uint8_t(u >> 8));
  }
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

struct Capture {
  std::vector<std::vector<uint8_t>> chunks;
  std::vector<std::string> errors;
  bool offMainThread = false;
  std::thread::id mainThread = std::this_thread::get_id();

  bool start(GstAudioRecorder& recorder, std::string* error) {
    return recorder.start(
        [this](const std::vector<uint8_t>& bytes) {
          if (std::this_thread::get_id() != mainThread) offMainThread = true;
          chunks.push_back(bytes);
        },
        [this](const std::string& message) {
          if (std::this_thread::get_id() != mainThread) offMainThread = true;
          errors.push_back(message);
        },
        error);
  }
};

// A file plays as a microphone would deliver it, and after its end the capture goes on as silence
// (a microphone does not stop when the reader does) until it is stopped.
TEST(RecorderTest, PlaysAWavFileUnchangedInChunksOf100MsOnTheUiThreadThenSilence) {
  // 0.75 s: seven full chunks and half of one; no two neighbouring samples alike.
  std::vector<int16_t> samples(12000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 7919) % 65536 - 32768);
  std::string path = temp_path("speech.wav");
  std::vector<uint8_t> expected = write_wav(path, samples);

  GstAudioRecorder recorder(Source{Source::Kind::File, path});
  EXPECT_TRUE(recorder.hasPermission());
  Capture capture;
  std::string error;
  const gint64 started = g_get_monotonic_time();
  ASSERT_TRUE(capture.start(recorder, &error)) << error;
  EXPECT_TRUE(recorder.isRecording());
  // The file, then half a second of silence, both at the pace of real time (not all at once).
  ASSERT_TRUE(td::test::runUntil([&] { return capture.chunks.size() >= 13; }));
  EXPECT_GE(g_get_monotonic_time() - started, 1'000'000);
  EXPECT_TRUE(capture.errors.empty());
  EXPECT_TRUE(recorder.isRecording());
  EXPECT_FALSE(capture.offMainThread);
  std::vector<uint8_t> received;
  for (auto& c : capture.chunks) {
    EXPECT_EQ(c.size(), 3200u);
    received.insert(received.end(), c.begin(), c.end());
  }
  ASSERT_GE(received.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), received.begin()))
      << "the file's samples changed on the way";
  EXPECT_TRUE(std::all_of(received.begin() + static_cast<std::ptrdiff_t>(expected.size()), received.end(),
                          [](uint8_t b) { return b == 0; }));
  recorder.stop();
  EXPECT_FALSE(recorder.isRecording());
  const size_t seen = capture.chunks.size();
  td::test::runFor(std::chrono::milliseconds(300));
  EXPECT_EQ(capture.chunks.size(), seen);
  EXPECT_TRUE(capture.errors.empty());
}

TEST(RecorderTest, TestToneStreamsUntilStoppedAndNothingArrivesAfterStop) {
  GstAudioRecorder recorder(Source{Source::Kind::TestTone, {}});
  Capture capture;
  std::string error;
  ASSERT_TRUE(capture.start(recorder, &error)) << error;
  std::string again;
  EXPECT_FALSE(capture.start(recorder, &again)) << "a second start while recording";
  ASSERT_TRUE(td::test::runUntil([&] { return capture.chunks.size() >= 3; }));
  recorder.stop();
  EXPECT_FALSE(recorder.isRecording());
  size_t seen = capture.chunks.size();
  td::test::runFor(std::chrono::milliseconds(300));
  EXPECT_EQ(capture.chunks.size(), seen);
  EXPECT_TRUE(capture.errors.empty());
  EXPECT_FALSE(capture.offMainThread);
  for (auto& c : capture.chunks) EXPECT_EQ(c.size(), 3200u);
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A desktop refuses no permission: a source that cannot deliver says what is missing, in the
// user's words, at its start or through onError right after it.
TEST(RecorderTest, SourcesThatCannotDeliverSayWhatIsMissing) {
  std::string garbage = temp_path("garbage.wav");
  std::ofstream(garbage) << std::string(5000, 'x');
  const std::string missing = temp_path("missing.wav");
  // No sound server to reach: the microphone counts as absent (never a silent stand-in source).
  g_setenv("PULSE_SERVER", "unix:/nonexistent/td-no-pulse", TRUE);
  struct Case {
    const char* name;
    Source source;
    bool failsAtStart;
    std::string message;  // how it begins
  } cases[] = {
      {"missing file", {Source::Kind::File, missing}, true, "Berkas suara tidak dapat dibuka: " + missing + " ("},
      {"not a wav", {Source::Kind::File, garbage}, false, "Berkas suara tidak dapat dibaca: " + garbage + " ("},
      {"no sound server",
       {Source::Kind::Microphone, {}},
       true,
       "Mikrofon tidak ditemukan: server suara PulseAudio tidak dapat dihubungi ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GstAudioRecorder recorder(c.source);
    EXPECT_TRUE(recorder.hasPermission());
    Capture capture;
    std::string error;
    const bool started = capture.start(recorder, &error);
    EXPECT_EQ(started, !c.failsAtStart);
    if (started) {
      ASSERT_TRUE(td::test::runUntil([&] { return !capture.errors.empty(); }));
      error = capture.errors.front();
    }
    EXPECT_TRUE(startsWith(error, c.message)) << error;
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(capture.chunks.empty());
  }
  g_unsetenv("PULSE_SERVER");
}

// What of the ramp a PipeFeeder writes came through in `chunks`: the samples that are one more than
// the one before them, and the runs of the ramp that start before the end of an earlier one (a
// sample repeated or heard out of order). A capture thread late on a busy machine loses samples, the
// time of them filled with silence or gone, and the ramp goes on further up: that is neither.
struct RampHeard {
  std::size_t samples = 0, onRamp = 0, backwards = 0;
};
RampHeard rampHeard(const std::vector<std::vector<uint8_t>>& chunks) {
  RampHeard out;
  std::optional<uint16_t> prev, lastOnRamp;
  bool on = false;
  for (const auto& c : chunks)
    for (std::size_t i = 0; i + 1 < c.size(); i += 2, ++out.samples) {
      const auto v = static_cast<uint16_t>(c[i] | (c[i + 1] << 8));
      const bool next = prev && v == static_cast<uint16_t>(*prev + 1);
      if (next) {
        ++out.onRamp;
        // A new run must start past the last one (the ramp wraps every 4 s, far beyond any loss here).
        if (!on && lastOnRamp && static_cast<uint16_t>(*prev - *lastOnRamp) - 1u >= 32768u) ++out.backwards;
        lastOnRamp = v;
      }
      on = next;
      prev = v;
    }
  return out;
}

// The feeder's ramp, in order; on a machine busy with other work, with some of it lost.
void expectTheRamp(const std::vector<std::vector<uint8_t>>& chunks) {
  const RampHeard heard = rampHeard(chunks);
  EXPECT_EQ(heard.backwards, 0u);
  EXPECT_GE(heard.onRamp * 2, heard.samples) << heard.onRamp << " of " << heard.samples << " samples on the ramp";
}

// The microphone through a sound server whose source had been fed at real time while nobody
// recorded (the feeder held up behind a full FIFO, catching up at the start; the server drops what
// overflows the stream): from the first stream on, what the source delivers at real time is heard.
// A sink that waited on pulsesrc's clock heard nothing of it for a minute.
TEST(RecorderTest, AMicrophoneThatStartsBehindIsHeardFromTheFirstStream) {
  td::test::PulseServer server;
  if (!server.unavailable().empty()) GTEST_SKIP() << server.unavailable();
  td::test::PipeFeeder feeder(server.fifo());
  while (feeder.behind() < 8) g_usleep(50'000);

  GstAudioRecorder recorder(Source{Source::Kind::Microphone, {}});
  Capture capture;
  std::string error;
  ASSERT_TRUE(capture.start(recorder, &error)) << error;
  ASSERT_TRUE(td::test::runUntil([&] { return feeder.behind() < 0.5 || !capture.errors.empty(); }));
  const std::size_t caughtUp = capture.chunks.size() + 5;  // the stream's own buffer holds some
  ASSERT_TRUE(td::test::runUntil([&] { return capture.chunks.size() >= caughtUp + 30 || !capture.errors.empty(); }))
      << "heard " << capture.chunks.size() << " chunks";
  EXPECT_TRUE(capture.errors.empty()) << capture.errors.front();
  const std::vector<std::vector<uint8_t>> live(capture.chunks.begin() + static_cast<std::ptrdiff_t>(caughtUp),
                                               capture.chunks.end());
  expectTheRamp(live);
  EXPECT_FALSE(capture.offMainThread);
  for (auto& c : capture.chunks) EXPECT_EQ(c.size(), 3200u);
  recorder.stop();
}

// Capture that fails after its start reaches onError once, in the user's words: a server with no
// source refuses the stream, a server that dies ends it.
TEST(RecorderTest, MicrophoneFailuresAfterTheStartReachOnError) {
  {
    td::test::PulseServer sourceless(false);
    if (!sourceless.unavailable().empty()) GTEST_SKIP() << sourceless.unavailable();
    GstAudioRecorder recorder(Source{Source::Kind::Microphone, {}});
    Capture capture;
    std::string error;
    ASSERT_TRUE(capture.start(recorder, &error)) << error;
    ASSERT_TRUE(td::test::runUntil([&] { return !capture.errors.empty(); }));
    EXPECT_TRUE(
        startsWith(capture.errors.front(), "Mikrofon tidak ditemukan: server suara tidak memberi sumber rekaman ("))
        << capture.errors.front();
    EXPECT_FALSE(recorder.isRecording());
  }
  td::test::PulseServer server;
  td::test::PipeFeeder feeder(server.fifo());
  GstAudioRecorder recorder(Source{Source::Kind::Microphone, {}});
  Capture capture;
  std::string error;
  ASSERT_TRUE(capture.start(recorder, &error)) << error;
  ASSERT_TRUE(td::test::runUntil([&] { return capture.chunks.size() >= 5; }));
  server.kill();
  ASSERT_TRUE(td::test::runUntil([&] { return !capture.errors.empty(); }));
  EXPECT_TRUE(startsWith(capture.errors.front(), "Rekaman mikrofon terhenti (")) << capture.errors.front();
  EXPECT_FALSE(recorder.isRecording());
  const size_t seen = capture.chunks.size();
  td::test::runFor(std::chrono::milliseconds(300));
  EXPECT_EQ(capture.chunks.size(), seen);
  EXPECT_EQ(capture.errors.size(), 1u);
  expectTheRamp(capture.chunks);
}

// A failing decoder posts its error, then sends the end down to the sink: what is reported is the
// decoder's error, never the end of the source, however the loop and the streaming thread interleave
// (a bus watch on the loop handed the error over after the end in some starts).
TEST(RecorderTest, TheDecodersErrorWinsOverTheEndThatFollowsIt) {
  std::string garbage = temp_path("garbage-order.wav");
  std::ofstream(garbage) << std::string(5000, 'x');
  int ends = 0;
  for (int round = 0; round < 100; ++round) {
    GstAudioRecorder recorder(Source{Source::Kind::File, garbage});
    Capture capture;
    std::string error;
    ASSERT_TRUE(capture.start(recorder, &error)) << error;
    ASSERT_TRUE(td::test::runUntil([&] { return !capture.errors.empty(); }));
    ASSERT_EQ(capture.errors.size(), 1u);
    if (!startsWith(capture.errors.front(), "Berkas suara tidak dapat dibaca: " + garbage + " (")) ++ends;
  }
  EXPECT_EQ(ends, 0);
}

}  // namespace
