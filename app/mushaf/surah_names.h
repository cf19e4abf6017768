#pragma once
// The surah names: Latin names for lists and titles, Arabic names for the page view's headers.
#include <cstdint>
#include <map>
#include <string>

namespace td {

// The Latin name of surah n (1..114); "Surah <n>" for any other n.
std::string surahLatin(std::int64_t n);

// The label of an ayah range: "Al-Baqarah 255", "Al-Baqarah 1–5" or "Al-Fatihah 1 – Al-Baqarah 5"
// (en dashes), the two ends in the order given.
std::string surahAyahLatin(std::int64_t surahStart, std::int64_t ayahStart, std::int64_t surahEnd,
                           std::int64_t ayahEnd);

// Surah number → Arabic name, without vowel marks.
extern const std::map<int, std::string> surahArabic;

}  // namespace td
