#include "mushaf/headings.h"

#include "mushaf/surah_names.h"

namespace td {

bool basmalahFollows(std::int64_t surah) { return surah != 1 && surah != 9; }

std::string surahHeadingText(std::int64_t surah) {
  auto it = surah >= 1 && surah <= 114 ? surahArabic.find(static_cast<int>(surah)) : surahArabic.end();
  return "سُورَةُ " + (it != surahArabic.end() ? it->second : std::to_string(surah));
}

InsertionMap<std::int64_t, std::int64_t> PageLayout::surahStartLines() const {
  InsertionMap<std::int64_t, std::int64_t> starts;
  for (const auto& item : words)
    if (item.ayah == 1 && item.wordId && !starts.contains(item.surah)) starts[item.surah] = item.line;
  // A page that opens inside a surah does not start it, even if an ayah 1 of it follows (a glyph
  // of the previous surah's end carries that surah's number).
  if (!words.empty() && words.front().ayah != 1) starts.erase(words.front().surah);
  return starts;
}

std::string PageLayout::ayahRangeLatin() const {
  const PageItem* first = nullptr;
  const PageItem* last = nullptr;
  for (const auto& item : words) {
    if (!item.wordId) continue;
    if (!first) first = &item;
    last = &item;
  }
  if (!first) return "";
  return surahAyahLatin(first->surah, first->ayah, last->surah, last->ayah);
}

std::map<std::int64_t, std::int64_t> headingsByLine(const PageLayout& layout) {
  std::map<std::int64_t, std::int64_t> byLine;
  for (const auto& [surah, line] : layout.surahStartLines()) byLine[line] = surah;
  return byLine;
}

}  // namespace td
