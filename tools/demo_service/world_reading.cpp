// What a reading session of the demo account calls for any page: the word ids of the demo's
// Mushaf, the words the account has covered, the pages it has read, coverage uploads
// that add to both (and to the statistics of the finish), and the personal reading windows.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "fake_service/routes/routes.h"
#include "world.h"
#include "world_mushaf.h"
#include "world_social.h"

using td::fake::Json;
using td::fake::Request;

namespace {

namespace routes = td::fake::routes;
using demo::queryInt;

struct ReadingStore {
  std::set<std::int64_t> covered;  // the demo account's own words
  // A chunk whose answer was lost comes again: coverage counts once per session ("client_uuid")
  // and word, and a session once, so a resend changes no total.
  std::set<std::pair<std::string, std::int64_t>> counted;
  std::set<std::string> finished;
  std::int64_t kebaikan = 0;
  std::int64_t sessions = 0;

  Json idsIn(int from, int to, bool onlyCovered) const {
    const auto& m = demo::Mushaf::get();
    Json ids = Json::array();
    from = std::max(from, 1);
    to = std::min(to, demo::Mushaf::kPages);
    if (from > to) return ids;
    const auto first = m.wordsOf(from).first, last = m.wordsOf(to).second;
    if (onlyCovered) {
      for (auto it = covered.lower_bound(first); it != covered.end() && *it <= last; ++it) ids.push_back(*it);
    } else {
      for (auto id = first; id <= last; ++id) ids.push_back(id);
    }
    return ids;
  }
  // A page counts as read once 70 % of its words are covered.
  bool pageRead(int page) const {
    const auto [first, last] = demo::Mushaf::get().wordsOf(page);
    if (!first) return false;
    std::int64_t n = 0;
    for (auto it = covered.lower_bound(first); it != covered.end() && *it <= last; ++it) ++n;
    return n * 10 >= (last - first + 1) * 7;
  }
  // The rank is the user's place on the leaderboard.
  Json stats(std::int64_t user) const {
    Json s = routes::stats(
        {{"kebaikan", 120 + kebaikan}, {"halaman", static_cast<std::int64_t>(sessions)}, {"level_name", "Fajar"}});
    if (const auto place = demo::kebaikanPlace(user)) s["rank"] = place;
    return s;
  }
};

}  // namespace

DEMO_WORLD_PART(reading, 40) {
  auto& fake = world.fake;
  auto store = std::make_shared<ReadingStore>();
  world.own<std::shared_ptr<ReadingStore>>(store);
  // The words the account read before the demo started (world_groups.cpp's tasks), so its covered
  // words and page progress agree with its tasks' progress.
  for (const auto& id : world.data.value("read_at_start", Json::array())) store->covered.insert(id.get<std::int64_t>());
  auto signedIn = [](const Request& r) { return demo::sessionUser(r).has_value(); };

  routes::on(fake, routes::kWords, [store](const Request& r) {
    return td::fake::json(200, {{"word_ids",
                                 store->idsIn(queryInt(r, "page_start", 1), queryInt(r, "page_end", 1), false)}});
  });
  routes::on(fake, routes::kCovered, [store, signedIn](const Request& r) {
    if (!signedIn(r)) return td::fake::detail(401, "Sesi berakhir");
    return td::fake::json(200,
                          {{"word_ids", store->idsIn(queryInt(r, "page_start", 1), queryInt(r, "page_end", 1), true)}});
  });
  routes::on(fake, routes::kNgajiCovered, [store, signedIn](const Request& r) {
    if (!signedIn(r)) return td::fake::detail(401, "Sesi berakhir");
    return td::fake::json(200,
                          {{"word_ids", store->idsIn(queryInt(r, "page_start", 1), queryInt(r, "page_end", 1), true)}});
  });
  routes::on(fake, routes::kProgress, [store, signedIn](const Request& r) {
    if (!signedIn(r)) return td::fake::detail(401, "Sesi berakhir");
    Json pages = Json::array();
    const int from = std::max(1, queryInt(r, "page_start", 1)), to = std::min(604, queryInt(r, "page_end", 1));
    for (int p = from; p <= to; ++p) {
      const bool read = store->pageRead(p);
      pages.push_back({{"page", p}, {"persen", read ? 100.0 : 0.0}, {"sudah_dibaca", read}});
    }
    return td::fake::json(200, {{"pages", pages}});
  });
  routes::on(fake, routes::kCoverage, [store, signedIn](const Request& r) {
    if (!signedIn(r)) return td::fake::detail(401, "Sesi berakhir");
    Json body = r.json();
    if (!body.contains("client_uuid") || !body["client_uuid"].is_string() || !body["hits"].is_array())
      return td::fake::detail(422, "client_uuid dan hits wajib");
    const std::string uuid = body["client_uuid"].get<std::string>();
    for (const auto& h : body["hits"]) {
      const auto word = h.value("word_id", std::int64_t{0});
      store->covered.insert(word);
      if (store->counted.emplace(uuid, word).second) ++store->kebaikan;
    }
    for (const auto& id : body.value("read_words", Json::array())) store->covered.insert(id.get<std::int64_t>());
    if (body.value("final", false) && !body["hits"].empty() && store->finished.insert(uuid).second) ++store->sessions;
    if (body.value("want_stats", false))
      return td::fake::json(200, {{"ok", true}, {"stats", store->stats(*demo::sessionUser(r))}});
    return td::fake::json(200, {{"ok", true}});
  });
  routes::on(fake, routes::kMeStats, [store](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return td::fake::detail(401, "Sesi berakhir");
    return td::fake::json(200, store->stats(*user));
  });
}
