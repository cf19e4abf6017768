// The demo account's reading groups, as the group page, its task sheet, management and members
// show them. Five groups: "Halaqah Subuh", where the demo user is a koordinator beside other
// koordinators and members (tasks read by several readers with their colours and levels, one
// requiring tartil, one overdue, one full of others' claims, one whose claim the service refuses as
// full); "Tadarus Keluarga", where the user is a plain member (a task past its due date, "gagal");
// "Majelis Al-Ikhlas", which the user has not joined; "Kajian Remaja Masjid", without tasks or closed
// periods; "Tadarus Karyawan", which reports to an organisation and waits for the user's consent.
//
// Claiming, helping, giving back, removing a reader, deleting, adding and dividing tasks, joining,
// consent, the photo and the koordinator role all change this world and are served back, on the
// group pages and on the home tab's /me/assignments alike. The home tab's two groups (21 and 22)
// and their tasks are the ones world_home.cpp describes; this part serves them with the rest.
#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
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

constexpr std::int64_t kMe = 7;

struct Person {
  std::int64_t uid;
  std::string name;
  std::string color;
  int level;
};

const Person kDemo{kMe, "Demo Tadarima", "#1F6B4A", 4};
const Person kHamid{13, "Ustadz Hamid", "#14503A", 9};
const Person kSiti{11, "Siti Aminah", "#B56F86", 3};
const Person kFajar{12, "Fajar Nugroho", "#B4820A", 2};
const Person kRahma{14, "Ibu Rahma", "#6E2A44", 5};
const Person kRahmat{15, "Rahmat Hidayat", "#246A4B", 1};
const Person kNur{16, "Nur Azizah", "#A33A2A", 12};
const Person kYusuf{17, "Yusuf Maulana", "#5C4300", 17};
const Person kDewi{18, "Dewi Lestari", "#2C6E8F", 6};
const Person kHasan{19, "Pak Hasan", "#6E5A2A", 7};

struct Claim {
  Person who;
  int pageStart, pageEnd;
  double persen;
  // The share of the pages read before the demo started (the first words of each page); the demo
  // user's progress counts these and what the coverage uploads reported.
  double startPersen = -1;  // < 0: persen as first given
  double readAtStart() const { return startPersen < 0 ? persen : startPersen; }
};

struct Member {
  Person who;
  std::string role;  // "koordinator" or "anggota"; "" is sent without a role
  bool creator = false;
  bool named = true;  // false: sent without a display name
};

struct DemoTask {
  std::int64_t id;
  std::int64_t group;
  int pageStart, pageEnd;
  std::optional<int> surahStart, ayahStart, surahEnd, ayahEnd;
  std::optional<std::string> note;
  std::vector<Claim> claims;
  bool full = false;
  // The demo user's assignment, when the user has a claim.
  std::string due;
  std::string status = "berjalan";
  bool selesai = false;
  bool tartilRequired = false;
  std::optional<std::int64_t> tartilPersen;
  // The next claim is refused as full (another member took the last place meanwhile).
  bool refuseNextClaim = false;
};

struct DemoGroup {
  std::int64_t id;
  std::string name;
  std::string description;
  std::vector<Member> members;
  std::int64_t pagesDone = 0;
  std::int64_t khatamCount = 0;
  std::int64_t tadarusCount = 0;
  std::int64_t totalAyat = 0;
  std::vector<std::string> cycleDates;  // closed khatam periods, oldest first
  std::optional<std::string> photoUrl;
  bool orgReporting = false;
  std::optional<std::string> orgName;
  std::optional<bool> consentReport, consentTartil;
  std::set<int> pagesReadHere;  // pages the demo user's reading added to pagesDone
};

// A local calendar day `offset` days from today, "YYYY-MM-DD".
std::string dayText(int offset) {
  GDateTime* now = g_date_time_new_now_local();
  GDateTime* day = g_date_time_add_days(now, offset);
  gchar* text = g_date_time_format(day, "%Y-%m-%d");
  std::string out = text;
  g_free(text);
  g_date_time_unref(day);
  g_date_time_unref(now);
  return out;
}

// Whether word `id` stands on one of the pages first..last.
bool onPages(std::int64_t id, int first, int last) {
  const int page = demo::Mushaf::get().pageOfWord(id);
  return page && page >= first && page <= last;
}

// The first `share` of each page's words, or with `fromEnd` the last.
Json wordsRead(int first, int last, double share, bool fromEnd) {
  const auto& m = demo::Mushaf::get();
  Json ids = Json::array();
  for (int page = std::max(first, 1); page <= std::min(last, demo::Mushaf::kPages); ++page) {
    const auto [a, b] = m.wordsOf(page);
    const auto n = static_cast<std::int64_t>(static_cast<double>(b - a + 1) * std::clamp(share, 0.0, 1.0));
    const std::int64_t from = fromEnd ? b - n + 1 : a;
    for (std::int64_t id = from; id < from + n; ++id) ids.push_back(id);
  }
  return ids;
}

// The words the demo user's coverage uploads reported for each task, read from the service's
// request log (world_reading.cpp answers the uploads; this part only looks at what they carried).
std::map<std::int64_t, std::set<std::int64_t>> coveredByTask(const td::fake::FakeService& fake) {
  std::map<std::int64_t, std::set<std::int64_t>> out;
  for (const auto& r : fake.find("POST", "/me/coverage")) {
    Json b = Json::parse(r.body, nullptr, false);
    if (!b.is_object() || !b.contains("assignment_id") || !b["assignment_id"].is_number_integer()) continue;
    auto& words = out[b["assignment_id"].get<std::int64_t>()];
    for (const auto& h : b.value("hits", Json::array()))
      if (h.is_object() && h.contains("word_id") && h["word_id"].is_number_integer())
        words.insert(h["word_id"].get<std::int64_t>());
    for (const auto& id : b.value("read_words", Json::array()))
      if (id.is_number_integer()) words.insert(id.get<std::int64_t>());
  }
  return out;
}

struct GroupsWorld {
  std::vector<DemoGroup> groups;
  std::vector<DemoTask> tasks;
  std::int64_t nextTask = 9001;
  std::map<std::string, std::string> photos;  // path → JPEG bytes
  std::string baseUrl;

  DemoGroup* group(std::int64_t id) {
    for (auto& g : groups)
      if (g.id == id) return &g;
    return nullptr;
  }
  DemoTask* task(std::int64_t id) {
    for (auto& t : tasks)
      if (t.id == id) return &t;
    return nullptr;
  }
  static Member* member(DemoGroup& g, std::int64_t uid) {
    for (auto& m : g.members)
      if (m.who.uid == uid) return &m;
    return nullptr;
  }
  static bool koordinator(DemoGroup& g, std::int64_t uid) {
    const Member* m = member(g, uid);
    return m && m->role == "koordinator";
  }
  static const Claim* claimOf(const DemoTask& t, std::int64_t uid) {
    for (const auto& c : t.claims)
      if (c.who.uid == uid) return &c;
    return nullptr;
  }

  static double khatamPersen(const DemoGroup& g) { return static_cast<double>(g.pagesDone) * 100.0 / 604.0; }

  Json taskJson(const DemoTask& t) const {
    Json claimers = Json::array();
    for (const auto& c : t.claims)
      claimers.push_back(routes::claimer(c.who.uid, c.who.name, c.pageStart, c.pageEnd,
                                         {{"color", c.who.color}, {"persen", c.persen}, {"level", c.who.level}}));
    Json extra = {{"note", t.note ? Json(*t.note) : Json(nullptr)},
                  {"claimers", claimers},
                  {"mine", claimOf(t, kMe) != nullptr},
                  {"full", t.full}};
    if (t.surahStart) {
      extra["surah_start"] = *t.surahStart;
      extra["ayah_start"] = *t.ayahStart;
      extra["surah_end"] = *t.surahEnd;
      extra["ayah_end"] = *t.ayahEnd;
    }
    return routes::groupTask(t.id, t.pageStart, t.pageEnd, extra);
  }

  Json detail(DemoGroup& g, std::int64_t uid) const {
    Json list = Json::array();
    for (const auto& t : tasks)
      if (t.group == g.id) list.push_back(taskJson(t));
    Json managers = Json::array();
    std::string creator;
    for (const auto& m : g.members) {
      if (m.creator) creator = m.who.name;
      if (m.role == "koordinator")
        managers.push_back({{"id", m.who.uid},
                            {"display_name", m.who.name},
                            {"email", nullptr},
                            {"photo_url", nullptr},
                            {"is_creator", m.creator}});
    }
    const Member* me = member(g, uid);
    Json extra = {{"description", g.description},    {"photo_url", g.photoUrl ? Json(*g.photoUrl) : Json(nullptr)},
                  {"created_by_name", creator},      {"anggota", static_cast<std::int64_t>(g.members.size())},
                  {"is_member", me != nullptr},      {"is_koordinator", me && me->role == "koordinator"},
                  {"is_creator", me && me->creator}, {"managers", managers},
                  {"total_ayat", g.totalAyat},       {"khatam_persen", khatamPersen(g)},
                  {"pages_done", g.pagesDone},       {"pages_total", 604},
                  {"khatam_count", g.khatamCount},   {"tadarus_count", g.tadarusCount},
                  {"org_reporting", g.orgReporting}};
    if (g.orgName) extra["org_name"] = *g.orgName;
    if (g.orgReporting) {
      Json consent = Json::object();
      consent["report"] = g.consentReport ? Json(*g.consentReport) : Json(nullptr);
      consent["tartil"] = g.consentTartil ? Json(*g.consentTartil) : Json(nullptr);
      extra["consent"] = g.consentReport ? consent : Json(nullptr);
    }
    return routes::groupDetail(g.id, g.name, list, extra);
  }

  static Json members(const DemoGroup& g) {
    Json out = Json::array();
    for (const auto& m : g.members) {
      Json j = {{"id", m.who.uid}, {"photo_url", nullptr}, {"is_creator", m.creator}};
      if (m.named) j["display_name"] = m.who.name;
      if (!m.role.empty()) j["role"] = m.role;
      out.push_back(j);
    }
    return out;
  }

  static Json history(const DemoGroup& g) {
    Json cycles = Json::array();
    if (g.members.empty()) return {{"cycles", cycles}};
    const Person& top = g.members.front().who;
    for (std::size_t i = g.cycleDates.size(); i-- > 0;) {
      const auto n = static_cast<std::int64_t>(i + 1);
      cycles.push_back(routes::khatamCycle(n, {{"id", g.id * 1000 + n},
                                               {"closed_at", g.cycleDates[i]},
                                               {"participant_count", static_cast<std::int64_t>(g.members.size())},
                                               {"top", {{"id", top.uid}, {"name", top.name}}},
                                               {"summary", Json::array({{{"user_id", top.uid},
                                                                         {"name", top.name},
                                                                         {"color", top.color},
                                                                         {"pages", 240},
                                                                         {"words", 32000},
                                                                         {"percent", 40.0}},
                                                                        {{"user_id", kMe},
                                                                         {"name", kDemo.name},
                                                                         {"color", kDemo.color},
                                                                         {"pages", 120},
                                                                         {"words", 16000},
                                                                         {"percent", 20.0}}})}}));
    }
    return {{"cycles", cycles}};
  }

  Json assignments() {
    Json grup = Json::array();
    for (auto& g : groups) {
      Json items = Json::array();
      for (const auto& t : tasks) {
        const Claim* mine = t.group == g.id ? claimOf(t, kMe) : nullptr;
        if (!mine) continue;
        const int pages = t.pageEnd - t.pageStart + 1;
        Json readers = Json::array();
        for (const auto& c : t.claims)
          readers.push_back({{"uid", c.who.uid}, {"name", c.who.name}, {"color", c.who.color}, {"persen", c.persen}});
        // A task by pages names the verses of its pages.
        const auto range = t.surahStart ? std::array<int, 4>{*t.surahStart, *t.ayahStart, *t.surahEnd, *t.ayahEnd}
                                        : demo::Mushaf::get().versesOf(t.pageStart, t.pageEnd);
        Json extra = {{"surah_start", range[0]},
                      {"ayah_start", range[1]},
                      {"surah_end", range[2]},
                      {"ayah_end", range[3]},
                      {"hal_selesai", t.selesai ? pages : static_cast<int>(pages * mine->persen / 100)},
                      {"total_hal", pages},
                      {"persen", mine->persen},
                      {"selesai", t.selesai},
                      {"due_date", t.due},
                      {"status", t.status},
                      {"note", t.note ? Json(*t.note) : Json(nullptr)},
                      {"tartil_required", t.tartilRequired},
                      {"pembaca", readers}};
        if (t.tartilPersen) extra["tartil_persen"] = *t.tartilPersen;
        items.push_back(routes::tugasItem(t.id, t.pageStart, t.pageEnd, extra));
      }
      if (!items.empty()) grup.push_back(routes::tugasGroup(g.name, std::move(items)));
    }
    return {{"grup", grup}};
  }

  // The words of task `t` the demo user has read: those read before the demo started and those the
  // coverage uploads for it reported.
  static std::set<std::int64_t> myWords(const DemoTask& t, const Claim& c,
                                        const std::map<std::int64_t, std::set<std::int64_t>>& covered) {
    std::set<std::int64_t> ids;
    for (const auto& id : wordsRead(t.pageStart, t.pageEnd, c.readAtStart() / 100, false))
      ids.insert(id.get<std::int64_t>());
    if (auto it = covered.find(t.id); it != covered.end()) ids.insert(it->second.begin(), it->second.end());
    return ids;
  }

  // The demo user's progress on each claimed task follows the words read in it, and a page read to
  // 70 % counts once towards its group's khatam.
  void followReading(const td::fake::FakeService& fake) {
    const auto covered = coveredByTask(fake);
    for (auto& t : tasks) {
      if (!covered.count(t.id)) continue;
      for (auto& c : t.claims) {
        if (c.who.uid != kMe) continue;
        if (c.startPersen < 0) c.startPersen = c.persen;
        const auto ids = myWords(t, c, covered);
        std::int64_t total = 0, read = 0;
        for (int page = t.pageStart; page <= t.pageEnd; ++page) {
          const auto [first, last] = demo::Mushaf::get().wordsOf(page);
          if (!first) continue;
          std::int64_t onPage = 0;
          for (auto it = ids.lower_bound(first); it != ids.end() && *it <= last; ++it) ++onPage;
          total += last - first + 1;
          read += onPage;
          const bool readNow = onPage * 10 >= (last - first + 1) * 7;
          const bool readBefore = c.startPersen >= 70;
          DemoGroup* g = group(t.group);
          if (g && readNow && !readBefore && g->pagesReadHere.insert(page).second && g->pagesDone < 604) ++g->pagesDone;
        }
        if (total == 0) continue;
        c.persen = std::max(c.persen, 100.0 * static_cast<double>(read) / static_cast<double>(total));
        if (c.persen >= 100) {
          t.selesai = true;
          t.status = "selesai";
        }
      }
    }
  }

  std::int64_t addTask(std::int64_t group, int first, int last, std::optional<std::string> note, bool tartil,
                       std::string due) {
    DemoTask t{nextTask++, group, first, last};
    t.note = std::move(note);
    t.tartilRequired = tartil;
    t.due = due.empty() ? dayText(30) : std::move(due);
    tasks.push_back(std::move(t));
    return tasks.back().id;
  }
};

DemoTask surahTask(std::int64_t id, std::int64_t group, int first, int last, int s1, int a1, int s2, int a2) {
  DemoTask t{id, group, first, last};
  t.surahStart = s1;
  t.ayahStart = a1;
  t.surahEnd = s2;
  t.ayahEnd = a2;
  return t;
}

GroupsWorld demoGroups() {
  GroupsWorld w;
  w.groups = {
      {21,
       "Halaqah Subuh",
       "Tadarus ba'da Subuh, satu juz sepekan.",
       // The service's order: koordinators first by when they became one, the creator among them.
       {{kSiti, "koordinator"},
        {kDemo, "koordinator"},
        {kHamid, "koordinator", true},
        {kFajar, "anggota"},
        {kRahmat, "anggota"},
        {kNur, "anggota"},
        {kDewi, ""},
        {kYusuf, "anggota", false, false},
        {{33, "Aisyah Putri", "#7A4E9C", 3}, "anggota"},
        {{41, "Zainab Husna", "#2E7D6B", 3}, "anggota"},
        {{42, "Ahmad Fauzi", "#8F5A2C", 3}, "anggota"},
        {{43, "Rizky Ramadhan", "#3D5A99", 3}, "anggota"}},
       378,
       2,
       41,
       3920,
       {"2026-06-14", "2026-09-20"}},
      {22,
       "Tadarus Keluarga",
       "Khatam bersama keluarga besar.",
       {{kRahma, "koordinator", true},
        {kDemo, "anggota"},
        {kFajar, "anggota"},
        {kDewi, "anggota"},
        {kHasan, "anggota"}},
       109,
       0,
       6,
       850,
       {}},
      {23,
       "Majelis Al-Ikhlas",
       "Kajian dan tadarus pekanan warga kompleks. Terbuka untuk umum.",
       {{kHasan, "koordinator", true}, {kHamid, "anggota"}, {kNur, "anggota"}},
       40,
       1,
       12,
       610,
       {"2026-10-02"}},
      {24, "Kajian Remaja Masjid", "Grup baru, belum ada tugas.", {{kDemo, "koordinator", true}, {kYusuf, "anggota"}}},
      {25,
       "Tadarus Karyawan",
       "Tadarus rutin karyawan, dilaporkan ke bagian SDM.",
       {{kRahma, "koordinator", true}, {kDemo, "anggota"}, {kSiti, "anggota"}},
       20,
       0,
       3,
       120,
       {}},
  };
  auto& office = w.groups.back();
  office.orgReporting = true;
  office.orgName = "PT Sejahtera Abadi";

  auto mine = [](DemoTask t, double persen, std::string due, std::vector<Claim> others = {}) {
    t.claims.push_back({kDemo, t.pageStart, t.pageEnd, persen});
    for (auto& c : others) t.claims.push_back(c);
    t.due = std::move(due);
    return t;
  };
  // Halaqah Subuh.
  {
    auto hero = mine(surahTask(2101, 21, 1, 1, 1, 1, 1, 7), 40, dayText(5), {{kSiti, 1, 1, 30}});
    hero.note = "Baca pelan, perhatikan panjang pendeknya.";
    w.tasks.push_back(hero);
    auto tartil = mine(surahTask(2102, 21, 2, 2, 2, 1, 2, 5), 0, dayText(12));
    tartil.tartilRequired = true;
    w.tasks.push_back(tartil);
    auto bantu = surahTask(2103, 21, 604, 604, 112, 1, 114, 6);
    bantu.claims = {{kFajar, 604, 604, 35}};
    w.tasks.push_back(bantu);
    w.tasks.push_back(DemoTask{2104, 21, 1, 1});  // free: "Ambil"
    auto full = surahTask(2105, 21, 3, 3, 2, 6, 2, 16);
    full.claims = {{kSiti, 3, 3, 80}, {kNur, 3, 3, 55}, {kYusuf, 3, 3, 20}};
    full.full = true;
    w.tasks.push_back(full);
    auto race = surahTask(2106, 21, 604, 604, 113, 1, 113, 5);
    race.claims = {{kNur, 604, 604, 10}, {kRahmat, 604, 604, 0}};
    race.refuseNextClaim = true;
    w.tasks.push_back(race);
    auto late = mine(DemoTask{2107, 21, 2, 2}, 60, dayText(-3), {{kFajar, 2, 2, 20}, {kRahmat, 2, 2, 45}});
    late.note = "Sudah lewat tenggat, tolong diselesaikan.";
    w.tasks.push_back(late);
  }
  // Tadarus Keluarga.
  {
    auto gagal = mine(surahTask(2201, 22, 1, 2, 1, 1, 2, 5), 25, dayText(-15));
    gagal.status = "gagal";
    w.tasks.push_back(gagal);
    auto done = mine(surahTask(2202, 22, 604, 604, 112, 1, 114, 6), 100, dayText(-30), {{kFajar, 604, 604, 60}});
    done.selesai = true;
    done.status = "selesai";
    done.tartilPersen = 82;
    w.tasks.push_back(done);
    w.tasks.push_back(surahTask(2203, 22, 3, 3, 2, 6, 2, 16));
    auto rahma = DemoTask{2204, 22, 604, 604};
    rahma.claims = {{kRahma, 604, 604, 90}};
    w.tasks.push_back(rahma);
  }
  // Majelis Al-Ikhlas (not joined).
  {
    w.tasks.push_back(surahTask(2301, 23, 1, 1, 1, 1, 1, 7));
    auto read = surahTask(2302, 23, 2, 2, 2, 1, 2, 5);
    read.claims = {{kHamid, 2, 2, 65}, {kNur, 2, 2, 30}};
    w.tasks.push_back(read);
    w.tasks.push_back(DemoTask{2303, 23, 604, 604});
  }
  // Tadarus Karyawan.
  {
    w.tasks.push_back(surahTask(2501, 25, 1, 1, 1, 1, 1, 7));
    auto siti = surahTask(2502, 25, 2, 2, 2, 1, 2, 5);
    siti.claims = {{kSiti, 2, 2, 50}};
    w.tasks.push_back(siti);
  }
  return w;
}

std::optional<int> intField(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int>();
}

td::fake::Response ok() { return td::fake::json(200, {{"ok", true}}); }
td::fake::Response signedOut() { return td::fake::detail(401, "Sesi berakhir"); }
td::fake::Response noGroup() { return td::fake::detail(404, "Grup tidak ditemukan"); }
td::fake::Response noTask() { return td::fake::detail(404, "Tugas tidak ditemukan"); }
td::fake::Response notKoordinator() { return td::fake::detail(403, "Hanya koordinator yang bisa melakukannya"); }

}  // namespace

DEMO_WORLD_PART(groups, 35) {
  auto& fake = world.fake;
  auto w = std::make_shared<GroupsWorld>(demoGroups());
  w->baseUrl = fake.baseUrl();
  world.own<std::shared_ptr<GroupsWorld>>(w);
  auto signedIn = [](const Request& r) { return demo::sessionUser(r).has_value(); };
  // What the demo user read before the demo started, for the account's covered words and page
  // progress (world_reading.cpp).
  {
    std::set<std::int64_t> read;
    for (const auto& t : w->tasks)
      if (const Claim* c = GroupsWorld::claimOf(t, kMe))
        for (const auto& id : wordsRead(t.pageStart, t.pageEnd, c->readAtStart() / 100, false))
          read.insert(id.get<std::int64_t>());
    world.data["read_at_start"] = Json(read);
  }

  routes::on(fake, routes::kAssignments, [w, signedIn, &fake](const Request& r) {
    if (!signedIn(r)) return signedOut();
    w->followReading(fake);
    return td::fake::json(200, w->assignments());
  });
  routes::on(fake, routes::kGroupDetail, [w, signedIn, &fake](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* g = w->group(idOf(r, "id"));
    if (!g) return noGroup();
    w->followReading(fake);
    return td::fake::json(200, w->detail(*g, kMe));
  });
  routes::on(fake, routes::kGroupSearch, [w](const Request& r) {
    const std::string q = lower(r.queryParam("q").value_or(""));
    Json found = Json::array();
    for (const auto& g : w->groups) {
      if (lower(g.name).find(q) == std::string::npos) continue;
      std::int64_t count = 0;
      for (const auto& t : w->tasks) count += t.group == g.id;
      found.push_back(routes::groupSummary(g.id, g.name,
                                           {{"description", g.description},
                                            {"photo_url", g.photoUrl ? Json(*g.photoUrl) : Json(nullptr)},
                                            {"anggota", static_cast<std::int64_t>(g.members.size())},
                                            {"tugas", count},
                                            {"khatam_persen", GroupsWorld::khatamPersen(g)},
                                            {"khatam_count", g.khatamCount}}));
    }
    return td::fake::json(200, {{"groups", found}});
  });
  routes::on(fake, routes::kGroupMembers, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* g = w->group(idOf(r, "id"));
    if (!g) return noGroup();
    return td::fake::json(200, {{"members", GroupsWorld::members(*g)}});
  });
  routes::on(fake, routes::kKhatamHistory, [w](const Request& r) {
    auto* g = w->group(idOf(r, "id"));
    if (!g) return noGroup();
    return td::fake::json(200, GroupsWorld::history(*g));
  });
  routes::on(fake, routes::kPublicTask, [w](const Request& r) {
    const auto* t = w->task(idOf(r, "id"));
    if (!t) return noTask();
    return td::fake::json(200, {{"group_id", t->group}});
  });

  routes::on(fake, routes::kGroupJoin, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* g = w->group(idOf(r, "id"));
    if (!g) return noGroup();
    if (GroupsWorld::member(*g, kMe)) return td::fake::detail(409, "Kamu sudah anggota grup ini");
    g->members.push_back({kDemo, "anggota"});
    return ok();
  });

  routes::on(fake, routes::kClaim, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* t = w->task(idOf(r, "id"));
    if (!t) return noTask();
    auto* g = w->group(t->group);
    if (!g || !GroupsWorld::member(*g, kMe)) return td::fake::detail(403, "Gabung grup dulu untuk mengambil tugas");
    if (GroupsWorld::claimOf(*t, kMe)) return td::fake::detail(409, "Tugas ini sudah kamu ambil");
    if (t->refuseNextClaim) {
      t->refuseNextClaim = false;
      t->full = true;
      t->claims.push_back({kFajar, t->pageStart, t->pageEnd, 0});
    }
    if (t->full) return td::fake::detail(409, "Tugas sudah penuh, pilih tugas lain");
    Json body = Json::parse(r.body, nullptr, false);
    const int first = body.is_object() ? intField(body, "page_start").value_or(t->pageStart) : t->pageStart;
    const int last = body.is_object() ? intField(body, "page_end").value_or(t->pageEnd) : t->pageEnd;
    t->claims.push_back({kDemo, first, last, 0});
    if (t->due.empty()) t->due = dayText(14);
    t->status = "berjalan";
    t->selesai = false;
    if (t->claims.size() >= 3) t->full = true;
    return ok();
  });
  auto dropClaim = [](DemoTask& t, std::int64_t uid) {
    const auto before = t.claims.size();
    std::erase_if(t.claims, [uid](const Claim& c) { return c.who.uid == uid; });
    if (t.claims.size() == before) return false;
    t.full = false;
    return true;
  };
  routes::on(fake, routes::kUnclaim, [w, signedIn, dropClaim](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* t = w->task(idOf(r, "id"));
    if (!t || !dropClaim(*t, kMe)) return noTask();
    return ok();
  });
  routes::on(fake, routes::kKickClaim, [w, signedIn, dropClaim](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* t = w->task(idOf(r, "id"));
    if (!t) return noTask();
    auto* g = w->group(t->group);
    if (!g || !GroupsWorld::koordinator(*g, kMe)) return notKoordinator();
    if (!dropClaim(*t, idOf(r, "uid"))) return td::fake::detail(404, "Pembaca tidak ditemukan");
    return ok();
  });
  routes::on(fake, routes::kTaskDelete, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* g = w->group(idOf(r, "id"));
    if (!g) return noGroup();
    if (!GroupsWorld::koordinator(*g, kMe)) return notKoordinator();
    const auto id = idOf(r, "tid");
    const auto before = w->tasks.size();
    std::erase_if(w->tasks, [&](const DemoTask& t) { return t.id == id && t.group == g->id; });
    if (w->tasks.size() == before) return noTask();
    return ok();
  });
  routes::on(fake, routes::kTaskAdd, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* g = w->group(idOf(r, "id"));
    if (!g) return noGroup();
    if (!GroupsWorld::koordinator(*g, kMe)) return notKoordinator();
    Json b = Json::parse(r.body, nullptr, false);
    if (!b.is_object()) return td::fake::detail(422, "Isi permintaan tidak terbaca");
    std::optional<std::string> note;
    if (b.contains("note") && b["note"].is_string() && !b["note"].get<std::string>().empty()) note = b["note"];
    const std::string due = b.contains("due_date") && b["due_date"].is_string() ? b["due_date"].get<std::string>() : "";
    const bool tartil = b.value("tartil_required", false);
    if (auto s1 = intField(b, "surah_start")) {
      const auto a1 = intField(b, "ayah_start"), s2 = intField(b, "surah_end"), a2 = intField(b, "ayah_end");
      if (!a1 || !s2 || !a2 || *s1 < 1 || *s1 > 114 || *s2 < *s1 || *s2 > 114 || *a1 < 1 || *a2 < 1 ||
          (*s1 == *s2 && *a2 < *a1))
        return td::fake::detail(422, "Rentang surat dan ayat tidak valid");
      const auto& m = demo::Mushaf::get();
      const int first = m.pageOfVerse(*s1, *a1);
      const auto id = w->addTask(g->id, first, std::max(first, m.pageOfVerse(*s2, *a2)), note, tartil, due);
      auto* t = w->task(id);
      t->surahStart = *s1;
      t->ayahStart = *a1;
      t->surahEnd = *s2;
      t->ayahEnd = *a2;
      return td::fake::json(200, w->taskJson(*t));
    }
    const auto first = intField(b, "page_start"), last = intField(b, "page_end");
    if (!first || !last || *first < 1 || *last > 604 || *first > *last)
      return td::fake::detail(422, "Rentang halaman tidak valid");
    const auto id = w->addTask(g->id, *first, *last, note, tartil, due);
    return td::fake::json(200, w->taskJson(*w->task(id)));
  });
  routes::on(fake, routes::kTaskAuto, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* g = w->group(idOf(r, "id"));
    if (!g) return noGroup();
    if (!GroupsWorld::koordinator(*g, kMe)) return notKoordinator();
    Json b = Json::parse(r.body, nullptr, false);
    const auto parts = b.is_object() ? intField(b, "parts") : std::nullopt;
    if (!parts || *parts < 1 || *parts > 604) return td::fake::detail(422, "Jumlah bagian harus 1 sampai 604");
    const std::string due = b.contains("due_date") && b["due_date"].is_string() ? b["due_date"].get<std::string>() : "";
    std::int64_t removed = 0;
    if (b.value("replace", false)) {
      removed = static_cast<std::int64_t>(std::erase_if(w->tasks, [&](const DemoTask& t) { return t.group == g->id; }));
    }
    for (int i = 0; i < *parts; ++i) {
      int first = 0, last = 0;
      if (*parts == 30) {  // by juz
        first = demo::Mushaf::get().juzFirstPage(i + 1);
        last = demo::Mushaf::get().juzFirstPage(i + 2) - 1;
      } else {
        first = 1 + i * 604 / *parts;
        last = (i + 1) * 604 / *parts;
      }
      w->addTask(g->id, first, last, std::nullopt, false, due);
    }
    return td::fake::json(200, {{"created", *parts}, {"removed", removed}});
  });

  routes::on(fake, routes::kManagerPromote, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* g = w->group(idOf(r, "id"));
    if (!g) return noGroup();
    if (!GroupsWorld::koordinator(*g, kMe)) return notKoordinator();
    auto* m = GroupsWorld::member(*g, idOf(r, "uid"));
    if (!m) return td::fake::detail(404, "Anggota tidak ditemukan");
    m->role = "koordinator";
    return ok();
  });
  routes::on(fake, routes::kManagerRemove, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* g = w->group(idOf(r, "id"));
    if (!g) return noGroup();
    if (!GroupsWorld::koordinator(*g, kMe)) return notKoordinator();
    auto* m = GroupsWorld::member(*g, idOf(r, "uid"));
    if (!m) return td::fake::detail(404, "Anggota tidak ditemukan");
    if (m->creator) return td::fake::detail(403, "Pembuat grup tetap koordinator");
    m->role = "anggota";
    return ok();
  });

  routes::on(fake, routes::kConsentSet, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* g = w->group(idOf(r, "id"));
    if (!g || !g->orgReporting) return noGroup();
    Json b = Json::parse(r.body, nullptr, false);
    if (!b.is_object() || !b.contains("report") || !b["report"].is_boolean())
      return td::fake::detail(422, "report wajib");
    g->consentReport = b["report"].get<bool>();
    g->consentTartil = b.value("tartil", false);
    return ok();
  });
  routes::on(fake, routes::kConsentRevoke, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* g = w->group(idOf(r, "id"));
    if (!g || !g->orgReporting) return noGroup();
    g->consentReport.reset();  // asked again, as a new member would be
    g->consentTartil.reset();
    return ok();
  });

  routes::on(fake, routes::kGroupPhoto, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* g = w->group(idOf(r, "id"));
    if (!g) return noGroup();
    if (!GroupsWorld::koordinator(*g, kMe)) return notKoordinator();
    for (const auto& part : r.multipart()) {
      if (part.name != "file" || part.body.empty()) continue;
      const std::string path = "/demo/photos/group-" + std::to_string(g->id) + "-" +
                               std::to_string(w->photos.size() + 1) + ".jpg";
      w->photos[path] = part.body;
      g->photoUrl = w->baseUrl + path;
      return td::fake::json(200, {{"photo_url", *g->photoUrl}});
    }
    return td::fake::detail(422, "Berkas foto wajib");
  });
  fake.on("GET", "/demo/photos/*", [w](const Request& r) {
    auto it = w->photos.find(r.path);
    if (it == w->photos.end()) return td::fake::detail(404, "Foto tidak ditemukan");
    return td::fake::bytes(200, it->second, "image/jpeg");
  });

  routes::on(fake, routes::kTaskCovered, [w, &fake](const Request& r) {
    const auto* t = w->task(idOf(r, "id"));
    if (!t) return noTask();
    const auto covered = coveredByTask(fake);
    const int first = std::max(queryInt(r, "page_start", t->pageStart), t->pageStart);
    const int last = std::min(queryInt(r, "page_end", t->pageEnd), t->pageEnd);
    Json mine = Json::array(), others = Json::array();
    for (const auto& c : t->claims) {
      if (c.who.uid == kMe) {
        for (auto id : GroupsWorld::myWords(*t, c, covered))
          if (onPages(id, first, last)) mine.push_back(id);
        continue;
      }
      // Other readers read from the page's end, leaving the middle for the demo user to recite.
      others.push_back({{"uid", c.who.uid},
                        {"name", c.who.name},
                        {"color", c.who.color},
                        {"word_ids", wordsRead(first, last, c.persen / 100, true)}});
    }
    return td::fake::json(200, {{"mine", mine}, {"others", others}});
  });
}
