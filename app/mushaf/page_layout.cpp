/*
 * Fetches page layouts over HTTP, decodes their JSON and shares each result through a process-wide
 * cache of futures. fetchPageLayout checks the number, then returns the cached future or stores a
 * new one and spawns the request that will complete it. Requests go through a client with a time
 * limit, wrapped around the plain one. Successful entries stay cached, while a failure removes its
 * own entry before callers are told.
 */
#include "mushaf/page_layout.h"

#include <map>

#include "core/errors.h"
#include "net/net.h"

namespace td {

// The range is tested on the 64-bit value before narrowing; 4294967297 cast first would typically
// become page 1.
int checkedPage(std::int64_t page) {
  if (page < kFirstPage || page > kLastPage)
    throw ArgumentError("page " + std::to_string(page) + " is not in 1.." + std::to_string(kLastPage));
  return static_cast<int>(page);
}

// Only the word id and the glyph may be absent; an error in one item fails the whole layout.
PageItem PageItem::fromJson(const json::Json& o) {
  json::asObject(o, "page item");
  PageItem item;
  item.wordId = json::opt<json::Int>(o, "word_id");
  item.line = json::req<json::Int>(o, "line");
  item.glyph = json::get<json::Text>(o, "glyph", "");
  item.surah = json::req<json::Int>(o, "surah");
  item.ayah = json::req<json::Int>(o, "ayah");
  return item;
}

PageLayout PageLayout::fromJson(const json::Json& o) {
  json::asObject(o, "page layout");
  PageLayout layout;
  layout.page = json::req<json::Int>(o, "page");
  layout.font = json::req<json::Text>(o, "font");
  const json::Json words = json::req<json::List>(o, "words");
  layout.words.reserve(words.size());
  for (const auto& w : words) layout.words.push_back(PageItem::fromJson(w));
  return layout;
}

// The pointers refer into this layout's words, so the result must not outlive the layout; callers
// keep the PageLayoutPtr while using it.
InsertionMap<std::int64_t, std::vector<const PageItem*>> PageLayout::byLine() const {
  InsertionMap<std::int64_t, std::vector<const PageItem*>> lines;
  std::vector<const PageItem*>* last = nullptr;
  std::int64_t lastLine = 0;
  for (const auto& item : words) {
    // Items of one line usually come together: skip the lookup while the line stays the same.
    if (!last || item.line != lastLine) {
      last = &lines[item.line];
      lastLine = item.line;
    }
    last->push_back(&item);
  }
  return lines;
}

Client& plainClient() {
  static auto* client = new SoupClient();  // lives as long as the process, like the shared client
  return *client;
}

namespace {
// Gives TimeoutClient something to own while plainClient() stays shared: closing this wrapper
// leaves the plain client open.
struct NonOwning : Client {
  Task<StreamedResponse> send(HttpRequest r) override { return plainClient().send(std::move(r)); }
  void close() override {}
};
}  // namespace

Client& pageAssetClient() {
  static auto* client = new TimeoutClient(std::make_shared<NonOwning>(), kPageLayoutIoLimit);
  return *client;
}

namespace {

struct CacheEntry {
  std::uint64_t serial = 0;
  Future<PageLayoutPtr> result;
};

std::map<std::int64_t, CacheEntry>& layoutCache() {
  static std::map<std::int64_t, CacheEntry> cache;
  return cache;
}

Task<PageLayoutPtr> requestLayout(std::int64_t page) {
  HttpRequest request;
  request.url = serviceUrl("/pages/" + std::to_string(page));
  // Awaited tasks are named: GCC 12 may destroy temporaries of a co_await expression twice.
  auto sent = pageAssetClient().fetch(std::move(request));
  HttpResponse answer = co_await sent;
  if (answer.status != 200)
    throw Exception("GET /pages/" + std::to_string(page) + " → " + std::to_string(answer.status));
  co_return std::make_shared<const PageLayout>(PageLayout::fromJson(answer.json()));
}

}  // namespace

// A page out of range is reported through the returned future, not thrown, and never enters the
// cache.
Future<PageLayoutPtr> fetchPageLayout(std::int64_t page) {
  Completer<PageLayoutPtr> failed;
  try {
    checkedPage(page);
  } catch (...) {
    failed.completeError(std::current_exception());
    return failed.future();
  }
  auto& cache = layoutCache();
  // The future found may still be pending, so a second caller joins the request under way.
  if (auto it = cache.find(page); it != cache.end()) return it->second.result;

  static std::uint64_t serials = 0;
  const std::uint64_t serial = ++serials;
  Completer<PageLayoutPtr> entry;
  // Stored before the task is spawned, so the failure path below finds the entry however early it
  // runs.
  cache.emplace(page, CacheEntry{serial, entry.future()});
  // The lambda captures nothing: its arguments are copied into the coroutine frame, whereas
  // captures would die with the temporary lambda while the request is still waiting.
  spawn(
      [](std::int64_t page, std::uint64_t serial, Completer<PageLayoutPtr> entry) -> Task<void> {
        try {
          auto request = requestLayout(page);
          entry.complete(co_await request);
        } catch (...) {
          // Leave the cache before the callers hear of it, so a retry from their handler asks anew.
          auto& cache = layoutCache();
          // The serial keeps an old request from removing a newer entry. If request 1 is cleared
          // away and request 2 stored for the same page, a late failure of 1 leaves 2 in place.
          if (auto it = cache.find(page); it != cache.end() && it->second.serial == serial) cache.erase(it);
          entry.completeError(std::current_exception());
        }
      }(page, serial, entry),
      "[mushaf]");
  return entry.future();
}

// Requests under way still complete for those already holding their futures.
void clearLayoutCacheForTesting() { layoutCache().clear(); }

}  // namespace td
