/*
 * Makes a random UUID: 16 bytes from the kernel, two of them adjusted for version and variant,
 * then written as hex.
 */
#include "mushaf/client_uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <fstream>

#include "core/errors.h"

namespace td {

std::string clientUuidFrom(std::array<std::uint8_t, 16> b) {
  // Only the high bits change: 0xFF becomes 0x4F here, and 0xBF in byte 8 below.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[b[i] >> 4];
    out += digits[b[i] & 0x0F];
  }
  return out;
}

std::string newClientUuid() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    // May give fewer bytes than asked or be interrupted by a signal, so the loop continues from
    // got until all 16 are there.
    ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      // No getrandom: the kernel's pool through its device.
      std::ifstream urandom("/dev/urandom", std::ios::binary);
      // Fills all 16 bytes anew, whatever getrandom had delivered.
      urandom.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!urandom) throw StateError("no secure random source");
      got = bytes.size();
    }
  }
  return clientUuidFrom(bytes);
}

}  // namespace td
