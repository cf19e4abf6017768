#pragma once
// The demo world's whole Mushaf: the 604 pages that tools/demo_service/make_mushaf made from
// quran-json and quran-meta (scripts/setup keeps them in the cache outside the clone and links them
// as third_party/mushaf), read once per process. Word ids run 1..77,429 in reading order.
//
//   const auto& m = demo::Mushaf::get();           // throws when scripts/setup has not made it
//   auto [first, last] = m.wordsOf(3);             // the word ids of page 3
//   std::string body = m.layoutJson(3);            // GET /pages/3
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace demo {

class Mushaf {
public:
  static constexpr int kPages = 604;
  static constexpr int kJuz = 30;
  static constexpr std::int64_t kWords = 77429;

  // One glyph of a page in drawing order; a verse's sign has no word id (0). The glyph text lives
  // as long as the Mushaf.
  struct Item {
    int line, surah, ayah;
    std::int64_t wordId;
    std::string_view glyph;
  };
  struct Verse {
    int surah = 0, ayah = 0;
  };

  // Loaded on first use from the folder the build names; throws std::runtime_error, saying to run
  // scripts/setup, when it is missing or incomplete.
  static const Mushaf& get();
  explicit Mushaf(const std::string& dir);

  // Page 1..604; out of range gives an empty list or 0.
  const std::vector<Item>& items(int page) const;
  std::pair<std::int64_t, std::int64_t> wordsOf(int page) const;  // first and last word id
  int pageOfWord(std::int64_t id) const;                          // 0 when no such word
  const Item* word(std::int64_t id) const;                        // nullptr when no such word
  // The answer of GET /pages/<page>.
  std::string layoutJson(int page) const;
  std::string fontPath(int page) const;  // QCF2NNN.ttf

  // The first and last verse of pages first..last.
  std::array<int, 4> versesOf(int firstPage, int lastPage) const;
  Verse firstVerse(int page) const;
  int juzFirstPage(int juz) const;  // 1..30; 605 for 31 (past the end)
  int juzOfPage(int page) const;
  int surahFirstPage(int surah) const;  // 1..114
  // The page on which verse surah:ayah begins; an ayah past the surah's end gives its last page.
  int pageOfVerse(int surah, int ayah) const;
  int surahLastPage(int surah) const;

private:
  std::string dir_;
  std::string text_;                                // layout.tsv, which the items' glyphs point into
  std::vector<std::vector<Item>> pages_;            // by page - 1
  std::vector<std::pair<int, std::size_t>> words_;  // by id - 1: page and index in its items
  std::array<int, kJuz + 1> juzPage_{};
  std::array<int, 115> surahFirst_{}, surahLast_{};
};

}  // namespace demo
