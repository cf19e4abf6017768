// fbank-dump IN.wav OUT.f32 [CHUNK]: feeds a 16-bit mono 16 kHz WAV to one KaldiFbankStreamer in
// pieces of CHUNK samples (0 or absent: all at once) and writes every emitted frame as 80
// little-endian float32 values, frame after frame.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../wav_pcm.h"
#include "alignment/kaldi_fbank.h"

namespace {

// The samples of a PCM WAV file, or an error text.
bool readWav(const std::string& path, std::vector<float>& out, std::string& error) {
  std::vector<std::uint8_t> pcm;
  if (!td::tools::readWavPcm(path, pcm, error)) return false;
  out.resize(pcm.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<float>(static_cast<std::int16_t>(td::tools::wavLe16(pcm.data() + 2 * i))) / 32768.0f;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: fbank-dump IN.wav OUT.f32 [CHUNK]\n");
    return 1;
  }
  long chunk = 0;
  if (argc == 4) {
    char* end = nullptr;
    chunk = std::strtol(argv[3], &end, 10);
    if (!end || *end || chunk < 0) {
      std::fprintf(stderr, "fbank-dump: bad CHUNK '%s'\n", argv[3]);
      return 1;
    }
  }
  std::vector<float> samples;
  std::string error;
  if (!readWav(argv[1], samples, error)) {
    std::fprintf(stderr, "fbank-dump: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  td::KaldiFbankStreamer fbank;
  std::vector<td::KaldiFbankStreamer::Frame> frames;
  const std::size_t step = chunk > 0 ? static_cast<std::size_t>(chunk) : std::max<std::size_t>(samples.size(), 1);
  for (std::size_t i = 0; i < samples.size(); i += step)
    fbank.feed(std::span<const float>(samples.data() + i, std::min(step, samples.size() - i)), frames);

  std::ofstream out(argv[2], std::ios::binary);
  if (!out) {
    std::fprintf(stderr, "fbank-dump: cannot write %s\n", argv[2]);
    return 1;
  }
  // Little-endian on every machine we build for; write byte by byte to be explicit.
  std::vector<unsigned char> bytes;
  bytes.reserve(frames.size() * 80 * 4);
  for (const auto& f : frames)
    for (float v : f) {
      std::uint32_t u;
      std::memcpy(&u, &v, 4);
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<unsigned char>(u >> (8 * b)));
    }
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
