#pragma once
// A PulseAudio server of the test's own, in a temporary folder, reached through PULSE_SERVER while it
// lives: a null sink and, as the default source, a FIFO of 16 kHz mono s16le that a PipeFeeder fills
// (module-pipe-source). The capture under test is the real one: pulsesrc over GStreamer.
#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace td::test {

class PulseServer {
public:
  // `microphone` false: a server with no source at all.
  explicit PulseServer(bool microphone = true);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Empty once the server answers; otherwise why there is none (the test skips with it).
  const std::string& unavailable() const { return why_; }
  const std::string& fifo() const { return fifo_; }
  // Ends the server at once, as a sound server that dies under a recording.
  void kill();

private:
  std::string dir_, fifo_, socket_, why_;
  GSubprocess* process_ = nullptr;
  std::optional<std::string> previous_;  // PULSE_SERVER before this one
};

// Writes a ramp into the FIFO from a thread of its own (each sample one more than the last,
// wrapping), so a sample lost or repeated on the way shows: 100 ms every 100 ms of real time, and
// while nobody reads the FIFO (it holds about 2 s) it falls behind and catches up once it can write
// again, as a feeder of a page's speech at real time does.
class PipeFeeder {
public:
  explicit PipeFeeder(const std::string& fifo);
  ~PipeFeeder();
  PipeFeeder(const PipeFeeder&) = delete;
  PipeFeeder& operator=(const PipeFeeder&) = delete;

  // Seconds of the ramp that real time asked for and the FIFO has not taken yet.
  double behind() const;

private:
  void run(std::string fifo);
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::string fifo_;
  std::atomic<bool> stop_{false}, done_{false};
  std::atomic<std::uint64_t> written_{0};  // samples
  std::thread thread_;
};

}  // namespace td::test
