#pragma once
// What a ranking row shows, shared by the leaderboard and the group ranking, without widgets.
#include <cstdint>
#include <optional>
#include <string>

#include "api/models/assignments.h"

namespace td {

// The medal of a rank: 1 to 10 have one.
std::optional<int> medalOf(std::int64_t rank);
// "assets/medals/medal<n>.png" (rasterised from its SVG at build time: resolveAsset finds it).
std::string medalPath(int medal);
// A photo to show: present and not empty.
bool hasPhoto(const api::LeaderRow& row);
// "<ayat> ayat · <tugas> tugas selesai", then " · <khatam>× khatam" from one khatam on (plain decimals).
std::string readingLine(const api::LeaderRow& row);

}  // namespace td
