#pragma once
// The client UUID that names one reading session in every coverage upload.
#include <array>
#include <cstdint>
#include <string>

namespace td {

// A version 4, variant 1 UUID from the system's secure random source, lowercase 8-4-4-4-12.
std::string newClientUuid();
// The same from given bytes (the version and variant bits are set here).
std::string clientUuidFrom(std::array<std::uint8_t, 16> bytes);

}  // namespace td
