/*
 * Loads a tab-separated page layout and a table of juz starts from one folder, then answers
 * lookups between pages, word ids, verses, surahs and juz. The constructor either fills its tables
 * or throws, and the lookups rely on that: they check their arguments but not the tables. A word
 * id leads through words_ to a page and an index, and from there to the item in pages_. The items'
 * glyphs are views into text_, so that buffer must stay unchanged after parsing.
 */
#include "world_mushaf.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "demo_mushaf_dir.h"
#include "fake_service/fake_service.h"

namespace demo {

namespace {

// A file that can't be opened reads as an empty string, which the constructor treats like an empty
// file.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits `line` at its tabs into `out`; false unless it has exactly N fields.
template <std::size_t N>
bool fields(std::string_view line, std::array<std::string_view, N>& out) {
  std::size_t n = 0, at = 0;
  for (;;) {
    const auto tab = line.find('\t', at);
    // Checked before the store, so a surplus field ends in false and not in a write past the
    // array.
    if (n == N) return false;
    out[n++] = line.substr(at, tab == std::string_view::npos ? tab : tab - at);
    if (tab == std::string_view::npos) return n == N;
    at = tab + 1;
  }
}

// The whole text must be digits with an optional minus: "12" passes, "12x" and an empty field
// fail.
bool number(std::string_view text, long long& v) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

const Mushaf& Mushaf::get() {
  // Built on the first call; if the constructor throws, the next call tries again.
  static const Mushaf mushaf(TD_DEMO_MUSHAF_DIR);
  return mushaf;
}

Mushaf::Mushaf(const std::string& dir) : dir_(dir), text_(readAll(dir + "/layout.tsv")), pages_(kPages) {
  const std::runtime_error missing("the demo Mushaf is missing or incomplete in " + dir + ": run scripts/setup");
  const std::string juz = readAll(dir + "/juz.tsv");
  if (text_.empty() || juz.empty()) throw missing;
  words_.reserve(kWords);
  for (auto& list : pages_) list.reserve(160);
  const std::string_view all(text_);
  std::array<std::string_view, 6> f;
  for (std::size_t at = 0; at < all.size();) {
    auto end = all.find('\n', at);
    // The last row may lack its newline.
    if (end == std::string_view::npos) end = all.size();
    long long page = 0, line = 0, surah = 0, ayah = 0, id = 0;
    if (!fields(all.substr(at, end - at), f) || !number(f[0], page) || !number(f[1], line) || !number(f[2], surah) ||
        !number(f[3], ayah) || (f[4] != "-" && !number(f[4], id)) || page < 1 || page > kPages || surah < 1 ||
        surah > 114)
      throw missing;
    at = end + 1;
    auto& list = pages_[page - 1];
    if (id) {
      // In reading order, without a gap.
      if (id != static_cast<long long>(words_.size()) + 1) throw missing;
      // Must run before the push_back below: the list's size now is the index this row's item will
      // get.
      words_.emplace_back(static_cast<int>(page), list.size());
    }
    // Zero means not seen yet, so the first row of a surah fixes its first page, while surahLast_
    // is overwritten until its last row.
    if (!surahFirst_[surah]) surahFirst_[surah] = static_cast<int>(page);
    surahLast_[surah] = static_cast<int>(page);
    list.push_back({static_cast<int>(line), static_cast<int>(surah), static_cast<int>(ayah), id, f[5]});
  }
  // As ids have no gaps, the right count proves that each id from 1 to kWords has an entry.
  if (static_cast<std::int64_t>(words_.size()) != kWords) throw missing;
  std::istringstream lines(juz);
  std::string text;
  std::array<std::string_view, 3> j;
  int n = 0;
  long long page = 0;
  while (std::getline(lines, text) && n < kJuz) {
    if (!fields(text, j) || !number(j[0], page)) throw missing;
    juzPage_[n++] = static_cast<int>(page);
  }
  if (n != kJuz) throw missing;
  // An end marker, so a juz's last page is the next one's start minus 1, even for juz 30: 605 - 1
  // = 604.
  juzPage_[kJuz] = kPages + 1;
}

const std::vector<Mushaf::Item>& Mushaf::items(int page) const {
  static const std::vector<Item> none;
  return page >= 1 && page <= kPages ? pages_[page - 1] : none;
}

// Ids rise within a page, so the first and last nonzero ones bound it; a page without words gives
// {0, 0}.
std::pair<std::int64_t, std::int64_t> Mushaf::wordsOf(int page) const {
  std::int64_t first = 0, last = 0;
  for (const auto& item : items(page)) {
    if (!item.wordId) continue;
    if (!first) first = item.wordId;
    last = item.wordId;
  }
  return {first, last};
}

int Mushaf::pageOfWord(std::int64_t id) const { return id >= 1 && id <= kWords ? words_[id - 1].first : 0; }

const Mushaf::Item* Mushaf::word(std::int64_t id) const {
  if (id < 1 || id > kWords) return nullptr;
  const auto [page, index] = words_[id - 1];
  return &pages_[page - 1][index];
}

std::string Mushaf::layoutJson(int page) const {
  td::fake::Json words = td::fake::Json::array();
  for (const auto& item : items(page)) {
    td::fake::Json w = td::fake::Json::object();
    // Left out for a verse's sign, not sent as 0.
    if (item.wordId) w["word_id"] = item.wordId;
    w["line"] = item.line;
    w["glyph"] = std::string(item.glyph);
    w["surah"] = item.surah;
    w["ayah"] = item.ayah;
    words.push_back(std::move(w));
  }
  char font[16];
  std::snprintf(font, sizeof font, "QCF2%03d", page);
  return td::fake::Json{{"page", page}, {"font", font}, {"words", words}}.dump();
}

std::string Mushaf::fontPath(int page) const {
  char name[32];
  std::snprintf(name, sizeof name, "/fonts/QCF2%03d.ttf", page);
  return dir_ + name;
}

// The verse of the page's first word, which may have begun on an earlier page.
Mushaf::Verse Mushaf::firstVerse(int page) const {
  for (const auto& item : items(page))
    if (item.wordId) return {item.surah, item.ayah};
  return {};
}

std::array<int, 4> Mushaf::versesOf(int firstPage, int lastPage) const {
  std::array<int, 4> out{};
  const auto first = firstVerse(firstPage);
  out[0] = first.surah;
  out[1] = first.ayah;
  // A page without words yields id 0, for which word() returns nullptr, and the last verse stays
  // 0:0.
  if (const Item* last = word(wordsOf(lastPage).second)) {
    out[2] = last->surah;
    out[3] = last->ayah;
  }
  return out;
}

int Mushaf::juzFirstPage(int juz) const { return juz >= 1 && juz <= kJuz + 1 ? juzPage_[juz - 1] : 0; }

// The last juz starting at or before the page wins; with starts 1, 22 and 42, page 30 gives 2.
int Mushaf::juzOfPage(int page) const {
  int juz = 1;
  for (int j = 1; j <= kJuz; ++j)
    if (juzPage_[j - 1] <= page) juz = j;
  return juz;
}

int Mushaf::pageOfVerse(int surah, int ayah) const {
  // hi starts one past the last id to stand for "no such word"; mid stays below it, so word(mid)
  // is not null.
  if (surah < 1 || surah > 114) return 0;
  // Word ids run in the order of the verses: the first word at or past surah:ayah.
  std::int64_t lo = 1, hi = kWords + 1;
  while (lo < hi) {
    const auto mid = (lo + hi) / 2;
    const Item* w = word(mid);
    if (std::pair(w->surah, w->ayah) < std::pair(surah, ayah))
      lo = mid + 1;
    else
      hi = mid;
  }
  const Item* at = lo <= kWords ? word(lo) : nullptr;
  // An ayah past the end of surah 1 lands on surah 2's first word, and past the end of surah 114
  // on no word; both fall back to the asked surah's last page.
  if (!at || at->surah != surah) return surahLastPage(surah);
  return pageOfWord(lo);
}

int Mushaf::surahFirstPage(int surah) const { return surah >= 1 && surah <= 114 ? surahFirst_[surah] : 0; }
int Mushaf::surahLastPage(int surah) const { return surah >= 1 && surah <= 114 ? surahLast_[surah] : 0; }

}  // namespace demo
