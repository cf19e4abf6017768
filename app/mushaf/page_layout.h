#pragma once
// One Mushaf page as the service lays it out: its glyphs line by line with their word ids, surahs
// and ayahs, fetched once per page for the whole process.
//
//   auto layout = co_await fetchPageLayout(12);   // shared by every caller of page 12
//   for (auto& [line, items] : layout->byLine()) ...
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/completer.h"
#include "core/json.h"
#include "core/scheduler.h"

namespace td {

class Client;

inline constexpr int kFirstPage = 1;
inline constexpr int kLastPage = 604;

// Page numbers from the service or the user become URLs and file names: anything outside 1..604
// raises ArgumentError here first.
int checkedPage(std::int64_t page);

// One glyph of a page. A glyph without word id is drawn but never read, and never counts for ayah
// ranges or surah starts.
struct PageItem {
  std::optional<std::int64_t> wordId;
  std::int64_t line = 0;
  std::string glyph;
  std::int64_t surah = 0;
  std::int64_t ayah = 0;

  static PageItem fromJson(const json::Json& o);
  bool operator==(const PageItem&) const = default;
};

// An ordered map: keys in the order they were first added.
template <typename K, typename V>
class InsertionMap {
public:
  V& operator[](const K& key) {
    for (auto& e : entries_)
      if (e.first == key) return e.second;
    return entries_.emplace_back(key, V{}).second;
  }
  const V* find(const K& key) const {
    for (auto& e : entries_)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  bool contains(const K& key) const { return find(key) != nullptr; }
  void erase(const K& key) {
    std::erase_if(entries_, [&](auto& e) { return e.first == key; });
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  const std::vector<std::pair<K, V>>& entries() const { return entries_; }

private:
  std::vector<std::pair<K, V>> entries_;
};

struct PageLayout {
  std::int64_t page = 0;  // as the answer states it
  std::string font;       // stored, never drawn with: the page view uses MushafFontManager::familyFor
  std::vector<PageItem> words;

  static PageLayout fromJson(const json::Json& o);

  // Derived views, computed on every call.
  // Line → that line's items in drawing order; lines in the order they first occur.
  InsertionMap<std::int64_t, std::vector<const PageItem*>> byLine() const;
  // Surah → the line on which its first ayah begins on this page (see headings.h).
  InsertionMap<std::int64_t, std::int64_t> surahStartLines() const;
  // "Al-Baqarah 1–5" for the items with a word id; "" when there are none.
  std::string ayahRangeLatin() const;
};

using PageLayoutPtr = std::shared_ptr<const PageLayout>;

// The page's layout: one request per page for the whole process while it succeeds. Every caller of
// a page shares the one request and the one PageLayout; a failed request leaves the cache, so the
// next call asks again. GET /pages/<page> on pageAssetClient() (no session headers, no retry, an
// I/O limit of 60 s so a stalled answer cannot hold the page's entry for the rest of the run).
// Failures: "Exception: GET /pages/<page> → <status>", the JSON reader's errors, the client's.
Future<PageLayoutPtr> fetchPageLayout(std::int64_t page);

// The I/O limit of page layouts and fonts: for the head, and between two chunks of the body.
inline constexpr Millis kPageLayoutIoLimit{60000};

// The plain HTTP client of page layouts and fonts: libsoup without session headers or retries.
Client& plainClient();
// plainClient() under kPageLayoutIoLimit: a stalled answer fails instead of holding its caller.
Client& pageAssetClient();

// Tests only: forget every cached layout.
void clearLayoutCacheForTesting();

}  // namespace td
