#pragma once
// What a page shows above its lines: the framed surah heading and the basmalah, and where they go.
#include <cstdint>
#include <map>
#include <string>

#include "mushaf/page_layout.h"

namespace td {

// Drawn under every heading but those of Al-Fatihah (whose first ayah it is) and At-Taubah.
inline constexpr const char* kBasmalah = "بِسْمِ ٱللَّهِ ٱلرَّحْمَٰنِ ٱلرَّحِيمِ";
bool basmalahFollows(std::int64_t surah);

// "سُورَةُ " + the Arabic name of the surah, or its number when the table has no name for it.
std::string surahHeadingText(std::int64_t surah);

// Line → the surah whose heading stands above it: surahStartLines turned round (when two surahs
// would start on one line, the later of the start map is kept).
std::map<std::int64_t, std::int64_t> headingsByLine(const PageLayout& layout);

}  // namespace td
