#pragma once
// The PCM bytes of a 16-bit mono 16 kHz WAV file, for the tools and benchmarks that feed recordings
// to the engine (the application itself plays files through GStreamer's wavparse).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace td::tools {

inline std::uint32_t wavLe32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint16_t wavLe16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// False with an error text (without the path) when the file cannot be read or is not that format.
inline bool readWavPcm(const std::string& path, std::vector<std::uint8_t>& pcm, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = "cannot open", false;
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4))
    return error = "not a RIFF/WAVE file", false;
  bool fmtOk = false;
  std::size_t pos = 12;
  while (pos + 8 <= d.size()) {
    const std::uint32_t size = wavLe32(d.data() + pos + 4);
    const unsigned char* body = d.data() + pos + 8;
    const std::size_t avail = d.size() - pos - 8;
    if (!std::memcmp(d.data() + pos, "fmt ", 4)) {
      if (size < 16 || avail < 16) return error = "short fmt chunk", false;
      const auto format = wavLe16(body);
      if ((format != 1 && format != 0xFFFE) || wavLe16(body + 2) != 1 || wavLe16(body + 14) != 16 ||
          wavLe32(body + 4) != 16000)
        return error = "expected 16-bit mono PCM at 16000 Hz", false;
      fmtOk = true;
    } else if (!std::memcmp(d.data() + pos, "data", 4)) {
      if (!fmtOk) return error = "data before fmt", false;
      pcm.assign(body, body + (std::min<std::size_t>(size, avail) & ~std::size_t{1}));
      return true;
    }
    pos += 8 + size + (size & 1);
  }
  return error = "no data chunk", false;
}

}  // namespace td::tools
