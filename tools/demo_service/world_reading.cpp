// What a reading session calls for any page: the word ids of the demo's Mushaf, the words each
// account has covered, the pages it has read, and the coverage uploads that add to both and to the
// account's totals (GET /me/stats, and the statistics of a session's finish).
//
// The totals follow one rule for every reader (world_totals.h): a session counts each word it
// read once, ten kebaikan for every letter of it; a verse or a page of which the session read 70 %
// of the words counts once for the session; words heard in tartil mode count as tartil words. A
// reader the leaderboards rank by name starts from the figures they show (the demo account: 12
// pages, 120 verses, 3 tasks, 54,000 kebaikan); an account they do not rank starts from nothing.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_service/routes/routes.h"
#include "world.h"
#include "world_mushaf.h"
#include "world_social.h"
#include "world_totals.h"

using td::fake::Json;
using td::fake::Request;

namespace {

namespace routes = td::fake::routes;
using demo::queryInt;

constexpr std::int64_t kDemoUser = 7;

// The Arabic letters of a word's text (its marks, small letters and signs are no letters).
std::int64_t lettersOf(std::string_view text) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (len == 2 && i + 1 < text.size()) {
      const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      n += (cp >= 0x0621 && cp <= 0x063A) || (cp >= 0x0641 && cp <= 0x064A) || (cp >= 0x0671 && cp <= 0x06D3);
    }
    i += len;
  }
  return n;
}

// Every word's verse and letters, and every verse's words, from the demo's Mushaf.
struct Verses {
  std::vector<int> verseOf;                                  // by word id
  std::vector<std::int64_t> letters;                         // by word id
  std::vector<std::pair<std::int64_t, std::int64_t>> words;  // by verse: first word id and count

  static const Verses& get() {
    static const Verses v = [] {
      const auto& m = demo::Mushaf::get();
      Verses out;
      out.verseOf.assign(demo::Mushaf::kWords + 1, -1);
      out.letters.assign(demo::Mushaf::kWords + 1, 0);
      int surah = 0, ayah = 0;
      for (std::int64_t id = 1; id <= demo::Mushaf::kWords; ++id) {
        const auto* w = m.word(id);
        if (!w) continue;
        if (w->surah != surah || w->ayah != ayah) {
          surah = w->surah;
          ayah = w->ayah;
          out.words.push_back({id, 0});
        }
        ++out.words.back().second;
        out.verseOf[static_cast<std::size_t>(id)] = static_cast<int>(out.words.size()) - 1;
        out.letters[static_cast<std::size_t>(id)] = lettersOf(w->glyph);
      }
      return out;
    }();
    return v;
  }
  bool known(std::int64_t id) const { return id >= 1 && id <= demo::Mushaf::kWords && verseOf[id] >= 0; }
};

// Whether `read` holds 70 % of the words first..first+count-1.
bool mostlyRead(const std::set<std::int64_t>& read, std::int64_t first, std::int64_t count) {
  std::int64_t n = 0;
  for (auto it = read.lower_bound(first); it != read.end() && *it < first + count; ++it) ++n;
  return n * 10 >= count * 7;
}

// One session's reading (by its "client_uuid"): what it has counted so far.
struct SessionRead {
  std::set<std::int64_t> words, tartilWords;
  std::set<int> verses, pages;
};

struct ReadingStore {
  std::shared_ptr<demo::Totals> totals;
  std::map<std::int64_t, std::set<std::int64_t>> covered;  // by user
  // A chunk whose answer was lost comes again: a session counts each word once, so a resend
  // changes no total.
  std::map<std::pair<std::int64_t, std::string>, SessionRead> sessions;

  Json idsIn(std::int64_t user, int from, int to, bool onlyCovered) const {
    const auto& m = demo::Mushaf::get();
    Json ids = Json::array();
    from = std::max(from, 1);
    to = std::min(to, demo::Mushaf::kPages);
    if (from > to) return ids;
    const auto first = m.wordsOf(from).first, last = m.wordsOf(to).second;
    if (onlyCovered) {
      auto it = covered.find(user);
      if (it == covered.end()) return ids;
      for (auto w = it->second.lower_bound(first); w != it->second.end() && *w <= last; ++w) ids.push_back(*w);
    } else {
      for (auto id = first; id <= last; ++id) ids.push_back(id);
    }
    return ids;
  }
  // A page counts as read once 70 % of its words are covered.
  bool pageRead(std::int64_t user, int page) const {
    const auto [first, last] = demo::Mushaf::get().wordsOf(page);
    auto it = covered.find(user);
    return first && it != covered.end() && mostlyRead(it->second, first, last - first + 1);
  }

  // Takes in one upload of a session: its new words, the verses and pages they complete.
  void take(std::int64_t user, const Json& body) {
    const auto& v = Verses::get();
    const auto& m = demo::Mushaf::get();
    std::vector<std::int64_t> heard, read;
    for (const auto& h : body["hits"])
      if (h.is_object() && h.contains("word_id") && h["word_id"].is_number_integer())
        heard.push_back(h["word_id"].get<std::int64_t>());
    read = heard;
    for (const auto& id : body.value("read_words", Json::array()))
      if (id.is_number_integer()) read.push_back(id.get<std::int64_t>());
    auto& mine = covered[user];
    for (auto id : read)
      if (v.known(id)) mine.insert(id);

    auto& s = sessions[{user, body["client_uuid"].get<std::string>()}];
    demo::ReadTotals added;
    std::set<int> verses, pages;
    for (auto id : read) {
      if (!v.known(id) || !s.words.insert(id).second) continue;
      added.huruf += v.letters[static_cast<std::size_t>(id)];
      verses.insert(v.verseOf[static_cast<std::size_t>(id)]);
      pages.insert(m.pageOfWord(id));
    }
    if (body.value("tartil", false))
      for (auto id : heard) added.tartil += v.known(id) && s.tartilWords.insert(id).second;
    for (int verse : verses) {
      const auto [first, count] = v.words[static_cast<std::size_t>(verse)];
      if (!s.verses.count(verse) && mostlyRead(s.words, first, count)) {
        s.verses.insert(verse);
        ++added.ayat;
      }
    }
    for (int page : pages) {
      const auto [first, last] = m.wordsOf(page);
      if (!s.pages.count(page) && mostlyRead(s.words, first, last - first + 1)) {
        s.pages.insert(page);
        ++added.halaman;
      }
    }
    std::optional<std::int64_t> group;
    if (body.contains("assignment_id") && body["assignment_id"].is_number_integer() && totals->groupOfTask)
      group = totals->groupOfTask(body["assignment_id"].get<std::int64_t>());
    totals->add(user, group, added);
  }

  // What the reader had at the start and what was read since; the rank is the reader's place on
  // the leaderboard.
  Json stats(std::int64_t user) const {
    totals->follow();
    const demo::Standing start = demo::standingAtStart(user).value_or(demo::Standing{});
    const demo::ReadTotals since = totals->of(user);
    Json s = routes::stats({{"ayat", start.ayat + since.ayat},
                            {"halaman", start.halaman + since.halaman},
                            {"tugas", start.tugas + since.tugas},
                            {"huruf", start.kebaikan / demo::kKebaikanPerLetter + since.huruf},
                            {"kebaikan", start.kebaikan + since.kebaikan()},
                            {"khatam", start.khatam},
                            {"level_name", "Fajar"}});
    s.erase("rank");
    if (const auto place = demo::kebaikanPlace(user)) s["rank"] = place;
    return s;
  }
};

}  // namespace

DEMO_WORLD_PART(reading, 40) {
  auto& fake = world.fake;
  auto store = std::make_shared<ReadingStore>();
  store->totals = world.shared<demo::Totals>();
  world.own<std::shared_ptr<ReadingStore>>(store);
  // The words the demo account read before the demo started (world_groups.cpp's tasks), so its
  // covered words and page progress agree with its tasks' progress.
  for (const auto& id : world.data.value("read_at_start", Json::array()))
    store->covered[kDemoUser].insert(id.get<std::int64_t>());

  routes::on(fake, routes::kWords, [store](const Request& r) {
    return td::fake::json(200, {{"word_ids",
                                 store->idsIn(0, queryInt(r, "page_start", 1), queryInt(r, "page_end", 1), false)}});
  });
  // The personal cycle's covered words are world_personal.cpp's.
  routes::on(fake, routes::kCovered, [store](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return demo::signedOut();
    return td::fake::json(200, {{"word_ids",
                                 store->idsIn(*user, queryInt(r, "page_start", 1), queryInt(r, "page_end", 1), true)}});
  });
  routes::on(fake, routes::kProgress, [store](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return demo::signedOut();
    Json pages = Json::array();
    const int from = std::max(1, queryInt(r, "page_start", 1)), to = std::min(604, queryInt(r, "page_end", 1));
    for (int p = from; p <= to; ++p) {
      const bool read = store->pageRead(*user, p);
      pages.push_back({{"page", p}, {"persen", read ? 100.0 : 0.0}, {"sudah_dibaca", read}});
    }
    return td::fake::json(200, {{"pages", pages}});
  });
  routes::on(fake, routes::kCoverage, [store](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return demo::signedOut();
    Json body = demo::body(r);
    if (!body.contains("client_uuid") || !body["client_uuid"].is_string() || !body.contains("hits") ||
        !body["hits"].is_array())
      return td::fake::detail(422, "client_uuid dan hits wajib");
    store->take(*user, body);
    if (body.value("want_stats", false)) return td::fake::json(200, {{"ok", true}, {"stats", store->stats(*user)}});
    return td::fake::json(200, {{"ok", true}});
  });
  routes::on(fake, routes::kMeStats, [store](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return demo::signedOut();
    return td::fake::json(200, store->stats(*user));
  });
}
