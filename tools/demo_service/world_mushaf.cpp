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

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tab-separated fields of one line.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0;;) {
    auto tab = line.find('\t', at);
    out.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
    if (tab == std::string_view::npos) return out;
    at = tab + 1;
  }
}

long long number(std::string_view text, const std::string& where) {
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) throw std::runtime_error("bad number in " + where);
  return v;
}

}  // namespace

const Mushaf& Mushaf::get() {
  static const Mushaf mushaf(TD_DEMO_MUSHAF_DIR);
  return mushaf;
}

Mushaf::Mushaf(const std::string& dir) : dir_(dir), pages_(kPages) {
  const std::string missing = "the demo Mushaf is missing or incomplete in " + dir + ": run scripts/setup";
  const std::string layout = readAll(dir + "/layout.tsv");
  const std::string juz = readAll(dir + "/juz.tsv");
  if (layout.empty() || juz.empty()) throw std::runtime_error(missing);
  words_.reserve(kWords);
  std::size_t at = 0;
  while (at < layout.size()) {
    auto end = layout.find('\n', at);
    if (end == std::string::npos) end = layout.size();
    const auto f = fields(std::string_view(layout).substr(at, end - at));
    at = end + 1;
    if (f.size() != 6) throw std::runtime_error(missing);
    const auto page = static_cast<int>(number(f[0], "layout.tsv"));
    if (page < 1 || page > kPages) throw std::runtime_error(missing);
    Item item{static_cast<int>(number(f[1], "layout.tsv")), static_cast<int>(number(f[2], "layout.tsv")),
              static_cast<int>(number(f[3], "layout.tsv")), f[4] == "-" ? 0 : number(f[4], "layout.tsv"),
              std::string(f[5])};
    auto& list = pages_[page - 1];
    if (item.wordId) {
      // In reading order, without a gap.
      if (item.wordId != static_cast<std::int64_t>(words_.size()) + 1) throw std::runtime_error(missing);
      words_.emplace_back(page, list.size());
    }
    if (item.surah >= 1 && item.surah <= 114) {
      if (!surahFirst_[item.surah]) surahFirst_[item.surah] = page;
      surahLast_[item.surah] = page;
    }
    list.push_back(std::move(item));
  }
  if (static_cast<std::int64_t>(words_.size()) != kWords) throw std::runtime_error(missing);
  std::istringstream lines(juz);
  std::string line;
  int j = 0;
  while (std::getline(lines, line) && j < kJuz) juzPage_[j++] = static_cast<int>(number(fields(line)[0], "juz.tsv"));
  if (j != kJuz) throw std::runtime_error(missing);
  juzPage_[kJuz] = kPages + 1;
}

const std::vector<Mushaf::Item>& Mushaf::items(int page) const {
  static const std::vector<Item> none;
  return page >= 1 && page <= kPages ? pages_[page - 1] : none;
}

std::pair<std::int64_t, std::int64_t> Mushaf::wordsOf(int page) const {
  std::int64_t first = 0, last = 0;
  for (const auto& item : items(page)) {
    if (!item.wordId) continue;
    if (!first) first = item.wordId;
    last = item.wordId;
  }
  return {first, last};
}

int Mushaf::pageOfWord(std::int64_t id) const {
  return id >= 1 && id <= kWords ? words_[id - 1].first : 0;
}

const Mushaf::Item* Mushaf::word(std::int64_t id) const {
  if (id < 1 || id > kWords) return nullptr;
  const auto [page, index] = words_[id - 1];
  return &pages_[page - 1][index];
}

std::string Mushaf::layoutJson(int page) const {
  td::fake::Json words = td::fake::Json::array();
  for (const auto& item : items(page)) {
    td::fake::Json w = td::fake::Json::object();
    if (item.wordId) w["word_id"] = item.wordId;
    w["line"] = item.line;
    w["glyph"] = item.glyph;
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
  if (const Item* last = word(wordsOf(lastPage).second)) {
    out[2] = last->surah;
    out[3] = last->ayah;
  }
  return out;
}

int Mushaf::juzFirstPage(int juz) const { return juz >= 1 && juz <= kJuz + 1 ? juzPage_[juz - 1] : 0; }

int Mushaf::juzOfPage(int page) const {
  int juz = 1;
  for (int j = 1; j <= kJuz; ++j)
    if (juzPage_[j - 1] <= page) juz = j;
  return juz;
}

int Mushaf::pageOfVerse(int surah, int ayah) const {
  if (surah < 1 || surah > 114) return 0;
  // Word ids run in the order of the verses: the first word at or past surah:ayah.
  std::int64_t lo = 1, hi = kWords + 1;
  while (lo < hi) {
    const auto mid = (lo + hi) / 2;
    const Item* w = word(mid);
    if (std::pair(w->surah, w->ayah) < std::pair(surah, ayah)) lo = mid + 1;
    else hi = mid;
  }
  const Item* at = lo <= kWords ? word(lo) : nullptr;
  if (!at || at->surah != surah) return surahLastPage(surah);
  return pageOfWord(lo);
}

int Mushaf::surahFirstPage(int surah) const { return surah >= 1 && surah <= 114 ? surahFirst_[surah] : 0; }
int Mushaf::surahLastPage(int surah) const { return surah >= 1 && surah <= 114 ? surahLast_[surah] : 0; }

}  // namespace demo
