// What the demo account sees on its home tab: two reading groups with tasks over the demo's pages and
// the groups' khatam progress and history (the personal reading card's state is world_personal.cpp's,
// the inbox behind the bar's dot world_inbox.cpp's). Giving a task back or
// claiming one changes /me/assignments and the group page alike.
//
// Installed before the reading parts, so that a part with its own coverage or personal-reading
// store wins over the simple answers here.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_service/routes/routes.h"
#include "world.h"
#include "world_mushaf.h"

using td::fake::Json;
using td::fake::Request;

namespace {

namespace routes = td::fake::routes;
using demo::idOf;
using demo::lower;
using demo::queryInt;

// The same number that world_login.cpp passes to routes::session and that world_inbox.cpp uses to
// pick the demo inbox, so the three must change together.
constexpr std::int64_t kMe = 7;
constexpr const char* kMyName = "Demo Tadarima";

// Any account of the world sees the demo home.
bool signedIn(const Request& r) { return demo::sessionUser(r).has_value(); }

struct Reader {
  std::int64_t uid;
  std::string name;
  std::string color;
  int level;
};

// Siti and Fajar are constants because they appear both as group members and as claimers of tasks;
// one definition keeps uid, name, colour and level equal in every answer.
const Reader kSiti{11, "Siti Aminah", "#B56F86", 3};
const Reader kFajar{12, "Fajar Nugroho", "#B4820A", 2};

// persen runs from 0 to 100 and applies to the task's whole page range. The kTaskCovered handler
// divides it by 100 before passing it to wordsRead.
struct Claim {
  Reader who;
  double persen;
};

// Tasks refer to their group by id only, and a task whose group id is not in HomeState::groups
// would show up in neither assignments() nor detail(). The values in demoHome() are positional, so
// a new field in the middle shifts everything after it.
struct DemoTask {
  std::int64_t id;
  std::int64_t group;
  int pageStart, pageEnd;
  int surahStart, ayahStart, surahEnd, ayahEnd;
  double persen;  // the demo user's own progress
  // Stored next to persen and status, not derived from them; the kClaim handler therefore resets
  // all three together.
  bool selesai;
  std::string status;
  std::string dueDate;
  bool tartilRequired;
  // When empty, assignments() leaves the "tartil_persen" key out instead of sending null.
  std::optional<std::int64_t> tartilPersen;
  bool mine;                  // claimed by the demo user
  std::vector<Claim> others;  // other members' claims
};

struct DemoGroup {
  std::int64_t id;
  std::string name;
  std::string description;
  // A figure of its own, not the size of members: Halaqah Subuh says 8 while only three readers
  // are listed below.
  std::int64_t anggota;
  std::int64_t pagesDone;  // of the current khatam's 604
  std::int64_t khatamCount;
  std::int64_t tadarusCount;
  std::int64_t totalAyat;
  // The first entry is the creator and coordinator. detail(), members() and history() read it
  // without a check, so the list must never be empty. The demo user is not in it; members() adds
  // that entry itself.
  std::vector<Reader> members;
  // The position gives the khatam its number: the first date is khatam 1. Nothing ties the length
  // to khatamCount, so keep the two equal by hand.
  std::vector<std::string> cycleDates;  // closed khatam periods, oldest first
};

// The one state behind all the handlers of this part. Only the fields of tasks change after
// demoHome() has filled it; neither vector grows or shrinks, which is why the pointers handed out
// by task() and group() stay valid.
struct HomeState {
  std::vector<DemoGroup> groups;
  std::vector<DemoTask> tasks;

  // Returns a pointer into tasks so that the claim and unclaim handlers can change the task in
  // place; null means an unknown id, which the handlers turn into a 404.
  DemoTask* task(std::int64_t id) {
    for (auto& t : tasks)
      if (t.id == id) return &t;
    return nullptr;
  }
  // The cast comes first so that the division keeps its fraction: 378 pages give about 62.58, not
  // 62.
  static double khatamPersen(const DemoGroup& g) { return static_cast<double>(g.pagesDone) * 100.0 / 604.0; }

  const DemoGroup* group(std::int64_t id) const {
    for (const auto& g : groups)
      if (g.id == id) return &g;
    return nullptr;
  }

  // The demo user comes first, and only while the task is claimed; the other claimers follow in
  // their stored order.
  Json readersOf(const DemoTask& t) const {
    Json out = Json::array();
    if (t.mine) out.push_back({{"uid", kMe}, {"name", kMyName}, {"color", "#1F6B4A"}, {"persen", t.persen}});
    for (const auto& c : t.others)
      out.push_back({{"uid", c.who.uid}, {"name", c.who.name}, {"color", c.who.color}, {"persen", c.persen}});
    return out;
  }

  // Walks the groups on the outside and the tasks on the inside, so the answer follows the group
  // order however the tasks are stored. Only tasks claimed by the demo user get in, which is how
  // an unclaim makes an item vanish here.
  Json assignments() const {
    Json grup = Json::array();
    for (const auto& g : groups) {
      Json items = Json::array();
      for (const auto& t : tasks) {
        if (t.group != g.id || !t.mine) continue;
        const int pages = t.pageEnd - t.pageStart + 1;
        // hal_selesai counts whole pages and rounds down: task 2201 has two pages at 25 percent,
        // so 2 * 25 / 100 = 0.5 becomes 0. A finished task reports all its pages whatever persen
        // says.
        Json extra = {{"surah_start", t.surahStart},
                      {"ayah_start", t.ayahStart},
                      {"surah_end", t.surahEnd},
                      {"ayah_end", t.ayahEnd},
                      {"hal_selesai", t.selesai ? pages : static_cast<int>(pages * t.persen / 100)},
                      {"persen", t.persen},
                      {"selesai", t.selesai},
                      {"due_date", t.dueDate},
                      {"status", t.status},
                      {"tartil_required", t.tartilRequired},
                      {"pembaca", readersOf(t)}};
        if (t.tartilPersen) extra["tartil_persen"] = *t.tartilPersen;
        items.push_back(routes::tugasItem(t.id, t.pageStart, t.pageEnd, extra));
      }
      // A group without a claimed task is left out altogether: once 2201 and 2202 are given back,
      // "Tadarus Keluarga" no longer appears.
      if (!items.empty()) grup.push_back(routes::tugasGroup(g.name, std::move(items)));
    }
    return {{"grup", grup}};
  }

  // Unlike assignments(), this lists every task of the group, claimed or not, and marks the demo
  // user's with "mine"; that is what lets the group page offer 2103 for claiming.
  Json detail(const DemoGroup& g) const {
    Json list = Json::array();
    for (const auto& t : tasks) {
      if (t.group != g.id) continue;
      Json claimers = Json::array();
      if (t.mine)
        claimers.push_back(routes::claimer(kMe, kMyName, t.pageStart, t.pageEnd, {{"persen", t.persen}, {"level", 2}}));
      for (const auto& c : t.others)
        claimers.push_back(routes::claimer(c.who.uid, c.who.name, t.pageStart, t.pageEnd,
                                           {{"color", c.who.color}, {"persen", c.persen}, {"level", c.who.level}}));
      list.push_back(routes::groupTask(t.id, t.pageStart, t.pageEnd,
                                       {{"surah_start", t.surahStart},
                                        {"ayah_start", t.ayahStart},
                                        {"surah_end", t.surahEnd},
                                        {"ayah_end", t.ayahEnd},
                                        {"claimers", claimers},
                                        {"mine", t.mine}}));
    }
    // An array with a single object, built from the first member, who also supplies
    // created_by_name below.
    Json managers = Json::array({{{"id", g.members.front().uid},
                                  {"display_name", g.members.front().name},
                                  {"email", nullptr},
                                  {"photo_url", nullptr},
                                  {"is_creator", true}}});
    return routes::groupDetail(g.id, g.name, list,
                               {{"description", g.description},
                                {"created_by_name", g.members.front().name},
                                {"anggota", g.anggota},
                                {"managers", managers},
                                {"total_ayat", g.totalAyat},
                                {"khatam_persen", khatamPersen(g)},
                                {"pages_done", g.pagesDone},
                                {"pages_total", 604},
                                {"khatam_count", g.khatamCount},
                                {"tadarus_count", g.tadarusCount}});
  }

  Json members(const DemoGroup& g) const {
    Json out = Json::array({routes::member(kMe, kMyName)});
    for (std::size_t i = 0; i < g.members.size(); ++i)
      out.push_back(routes::member(g.members[i].uid, g.members[i].name, i == 0 ? "koordinator" : "anggota"));
    // The demo user sits at index 0, so the group's first member, the coordinator, is at index 1.
    out[1]["is_creator"] = true;
    return out;
  }

  // Builds the closed khatams newest first from dates stored oldest first. A group without dates
  // gives an empty "cycles" list. The page, word and percent figures are the same for each cycle.
  Json history(const DemoGroup& g) const {
    Json cycles = Json::array();
    // The test compares before it decrements, so the body sees size - 1 down to 0 and the unsigned
    // index is never used after wrapping.
    for (std::size_t i = g.cycleDates.size(); i-- > 0;) {
      // Numbers start at 1, and the id joins group and number: the second khatam of group 21 gets
      // 21 * 1000 + 2 = 21002.
      const auto n = static_cast<std::int64_t>(i + 1);
      cycles.push_back(routes::khatamCycle(
          n, {{"id", g.id * 1000 + n},
              {"closed_at", g.cycleDates[i]},
              {"participant_count", g.anggota},
              {"top", {{"id", g.members.front().uid}, {"name", g.members.front().name}}},
              {"summary",
               Json::array(
                   {{{"user_id", g.members.front().uid},
                     {"name", g.members.front().name},
                     {"pages", 240},
                     {"words", 32000},
                     {"percent", 40.0}},
                    {{"user_id", kMe}, {"name", kMyName}, {"pages", 120}, {"words", 16000}, {"percent", 20.0}}})}}));
    }
    return {{"cycles", cycles}};
  }
};

// The ids are fixed because the inbox entries in world_inbox.cpp link to them, as in /g/21 and
// /t/2101. That inbox also links to task 9999 as a deleted one, so no task here may take that id.
HomeState demoHome() {
  HomeState s;
  s.groups = {
      {21,
       "Halaqah Subuh",
       "Tadarus ba'da Subuh, satu juz sepekan.",
       8,
       378,
       2,
       41,
       3920,
       {{13, "Ustadz Hamid", "#14503A", 9}, kSiti, kFajar},
       {"2026-06-14", "2026-09-20"}},
      {22,
       "Tadarus Keluarga",
       "Khatam bersama keluarga besar.",
       5,
       109,
       0,
       6,
       850,
       {{14, "Ibu Rahma", "#6E2A44", 5}, kFajar},
       {}},
  };
  s.tasks = {
      // The hero: under way, so it reads "LANJUTKAN".
      {2101, 21, 1, 1, 1, 1, 1, 7, 40.0, false, "berjalan", "2026-12-20", false, std::nullopt, true, {{kSiti, 30.0}}},
      // Tartil required: the sparkle, and the snack bar with the server engine.
      {2102, 21, 2, 2, 2, 1, 2, 5, 0.0, false, "berjalan", "2026-12-27", true, std::nullopt, true, {}},
      // Not claimed by the demo user: claimable from the group page.
      {2103,
       21,
       604,
       604,
       112,
       1,
       114,
       6,
       0.0,
       false,
       "berjalan",
       "2026-12-27",
       false,
       std::nullopt,
       false,
       {{kFajar, 35.0}}},
      // Past its due date unfinished, over two pages.
      {2201, 22, 1, 2, 1, 1, 2, 5, 25.0, false, "gagal", "2026-11-30", false, std::nullopt, true, {}},
      // Finished, with a tartil score.
      {2202, 22, 604, 604, 112, 1, 114, 6, 100.0, true, "selesai", "2026-11-15", false, 82, true, {{kFajar, 60.0}}},
  };
  return s;
}

// The first `share` of each page's words, or with `fromEnd` the last (another member reading the
// same pages from the other end leaves the middle for the demo user to recite).
Json wordsRead(int first, int last, double share, bool fromEnd = false) {
  // Each page is cut by itself. With word ids 51 to 60 and a share of 0.25, n is 2.5 cut to 2: the
  // result is 51 and 52, or with fromEnd 60 - 2 + 1 = 59, so 59 and 60.
  Json ids = Json::array();
  // Pages outside the mushaf are dropped, and a range whose first page lies after its last yields
  // an empty array.
  for (int page = std::max(first, 1); page <= std::min(last, demo::Mushaf::kPages); ++page) {
    const auto [a, b] = demo::Mushaf::get().wordsOf(page);
    // wordsOf gives the first and last id, both included, hence the + 1. The clamp keeps n within
    // the page, so no id of a neighbouring page can slip in.
    const auto n = static_cast<std::int64_t>(static_cast<double>(b - a + 1) * std::clamp(share, 0.0, 1.0));
    const std::int64_t from = fromEnd ? b - n + 1 : a;
    for (std::int64_t id = from; id < from + n; ++id) ids.push_back(id);
  }
  return ids;
}

}  // namespace

// Each handler builds its answer from the state at the time of the request and caches nothing, so
// a claim shows in the next call of every route.
DEMO_WORLD_PART(home, 30) {
  auto& fake = world.fake;
  // The handlers outlive this function and each holds a copy of the pointer, so they keep the
  // state alive and share it. It is one state for all accounts: "mine" does not depend on who is
  // signed in.
  auto s = std::make_shared<HomeState>(demoHome());
  const auto signedOut = [] { return td::fake::detail(401, "Sesi berakhir"); };

  routes::on(fake, routes::kAssignments, [s, signedOut](const Request& r) {
    if (!signedIn(r)) return signedOut();
    return td::fake::json(200, s->assignments());
  });

  // The session is checked before the group is looked up, so a signed-out caller gets 401 even for
  // an unknown id.
  routes::on(fake, routes::kGroupDetail, [s, signedOut](const Request& r) {
    if (!signedIn(r)) return signedOut();
    const auto* g = s->group(idOf(r, "id"));
    if (!g) return td::fake::detail(404, "Grup tidak ditemukan");
    return td::fake::json(200, s->detail(*g));
  });
  routes::on(fake, routes::kGroupMembers, [s](const Request& r) {
    const auto* g = s->group(idOf(r, "id"));
    if (!g) return td::fake::detail(404, "Grup tidak ditemukan");
    return td::fake::json(200, {{"members", s->members(*g)}});
  });
  routes::on(fake, routes::kKhatamHistory, [s](const Request& r) {
    const auto* g = s->group(idOf(r, "id"));
    if (!g) return td::fake::detail(404, "Grup tidak ditemukan");
    return td::fake::json(200, s->history(*g));
  });
  // Looks for the query anywhere in the group name, both in lower case, so "subuh" finds "Halaqah
  // Subuh"; descriptions are not searched. No match is still a 200, with an empty list.
  routes::on(fake, routes::kGroupSearch, [s](const Request& r) {
    const std::string q = lower(r.queryParam("q").value_or(""));
    Json found = Json::array();
    for (const auto& g : s->groups) {
      if (lower(g.name).find(q) == std::string::npos) continue;
      found.push_back(routes::groupSummary(g.id, g.name,
                                           {{"description", g.description},
                                            {"anggota", g.anggota},
                                            {"khatam_persen", HomeState::khatamPersen(g)},
                                            {"khatam_count", g.khatamCount}}));
    }
    return td::fake::json(200, {{"groups", found}});
  });

  // Answers with the group id alone, which leads from a task link to its group page: 2101 gives
  // 21.
  routes::on(fake, routes::kPublicTask, [s](const Request& r) {
    const auto* t = s->task(idOf(r, "id"));
    if (!t) return td::fake::detail(404, "Tugas tidak ditemukan");
    return td::fake::json(200, {{"group_id", t->group}});
  });
  routes::on(fake, routes::kUnclaim, [s, signedOut](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* t = s->task(idOf(r, "id"));
    // An unknown task and one not claimed get the same 404, so giving a task back twice fails the
    // second time.
    if (!t || !t->mine) return td::fake::detail(404, "Tugas tidak ditemukan");
    // Only the flag changes. The old progress stays stored until the next claim resets it.
    t->mine = false;
    return td::fake::json(200, {{"ok", true}});
  });
  routes::on(fake, routes::kClaim, [s, signedOut](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* t = s->task(idOf(r, "id"));
    if (!t) return td::fake::detail(404, "Tugas tidak ditemukan");
    // Only the demo user's own claim blocks a new one; other members' claims do not, so 2103 can
    // be taken although Fajar is already reading it.
    if (t->mine) return td::fake::detail(409, "Tugas ini sudah kamu ambil");
    t->mine = true;
    // Starts afresh, or the progress from before an unclaim would return: 2201, given back at 25
    // percent with status "gagal", comes back at 0 as "berjalan".
    t->persen = 0;
    t->selesai = false;
    t->status = "berjalan";
    return td::fake::json(200, {{"ok", true}});
  });
  routes::on(fake, routes::kTaskCovered, [s](const Request& r) {
    const auto* t = s->task(idOf(r, "id"));
    if (!t) return td::fake::detail(404, "Tugas tidak ditemukan");
    // Cuts the requested pages to the task's own, which are also the defaults. Asking for 1 to 604
    // on task 2201 gives 1 to 2; a request wholly outside leaves first above last, and all word
    // lists come out empty.
    const int first = std::max(queryInt(r, "page_start", t->pageStart), t->pageStart);
    const int last = std::min(queryInt(r, "page_end", t->pageEnd), t->pageEnd);
    Json others = Json::array();
    // Others are counted from the end of each page and the demo user from the start. On 2101 that
    // is the last 30 and the first 40 percent, leaving about 30 in the middle unread.
    for (const auto& c : t->others)
      others.push_back({{"uid", c.who.uid},
                        {"name", c.who.name},
                        {"color", c.who.color},
                        {"word_ids", wordsRead(first, last, c.persen / 100, true)}});
    return td::fake::json(200, {{"mine", t->mine ? wordsRead(first, last, t->persen / 100) : Json::array()},
                                {"others", others}});
  });

  // The personal reading card's state is world_personal.cpp's.

  // The inbox, with the unread entries behind the dot on "Saya", is world_inbox.cpp's.

  routes::on(fake, routes::kOrgInvites, [signedOut](const Request& r) {
    if (!signedIn(r)) return signedOut();
    // The demo has no invitations, so a signed-in account gets an empty list, not an error.
    return td::fake::json(200, {{"invites", Json::array()}});
  });
}
