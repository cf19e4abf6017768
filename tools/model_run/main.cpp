// model-run MODEL [--piece BYTES] IN.wav OUT.f32 [IN.wav OUT.f32 ...]: runs a speech model as the
// speech-model worker does (filter bank, chunks of 61 frames with a hop of 48, the state carried from
// run to run, ONNX Runtime with the worker's session options), feeding each WAV (16-bit mono 16 kHz)
// in pieces of BYTES of PCM (default 3200: 100 ms) after a reset, and writes every output frame's
// log-probabilities as V little-endian float32 values, frame after frame. One model load serves
// every file. A bad input gives a message on stderr and exit status 1.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../wav_pcm.h"
#include "alignment/streaming_model.h"

namespace {

int failWith(const std::string& msg) {
  std::fprintf(stderr, "model-run: %s\n", msg.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return failWith("usage: model-run MODEL [--piece BYTES] IN.wav OUT.f32 [IN.wav OUT.f32 ...]");
  int at = 2;
  std::size_t piece = 3200;
  if (std::string(argv[at]) == "--piece") {
    if (at + 1 >= argc) return failWith("--piece needs a number of bytes");
    char* end = nullptr;
    const long v = std::strtol(argv[at + 1], &end, 10);
    if (!end || *end || v < 2) return failWith(std::string("bad --piece '") + argv[at + 1] + "'");
    piece = static_cast<std::size_t>(v);
    at += 2;
  }
  if ((argc - at) % 2 || argc == at) return failWith("IN.wav and OUT.f32 come in pairs");
  try {
    td::OrtEnvironment env;
    td::Worker worker;
    worker.load(env, argv[1]);
    for (; at < argc; at += 2) {
      std::vector<std::uint8_t> pcm;
      std::string error;
      if (!td::tools::readWavPcm(argv[at], pcm, error)) return failWith(std::string(argv[at]) + ": " + error);
      worker.reset();
      std::vector<float> out;
      for (std::size_t i = 0; i < pcm.size(); i += piece) {
        const std::size_t n = std::min(piece, pcm.size() - i);
        if (auto chunk = worker.feed(std::span<const std::uint8_t>(pcm.data() + i, n)))
          out.insert(out.end(), chunk->logits.begin(), chunk->logits.end());
      }
      std::ofstream f(argv[at + 1], std::ios::binary);
      f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(float)));
      if (!f) return failWith(std::string("cannot write ") + argv[at + 1]);
    }
  } catch (const std::exception& e) {
    return failWith(e.what());
  }
  return 0;
}
