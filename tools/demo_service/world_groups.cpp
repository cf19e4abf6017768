// The demo account's reading groups, as the explorer, the group page, its task sheet, management,
// members and the khatam periods show them. "Halaqah Subuh" (21), where the demo user is a
// koordinator beside other koordinators and members (tasks read by several readers with their
// colours and levels, one requiring tartil, one overdue, one full of others' claims, one whose claim
// the service refuses as full, and juz 15, free); "Tadarus Keluarga" (22), where the user is a plain
// member (a task past its due date, "gagal", and one over two pages); no group has two tasks over
// the same verses. "Majelis Al-Ikhlas" (23), which the user has not joined; "Kajian
// Remaja Masjid" (24), without tasks or closed periods; "Tadarus Karyawan" (25), which reports to an
// organisation and waits for the user's consent; and the explorer's groups 26 to 34 (see
// addExplorerGroups), with photos drawn at start, closed periods of every kind (addPeriods) and
// organisations' invitations.
//
// Claiming, helping, giving back, removing a reader, deleting, adding and dividing tasks, joining,
// consent, the photo, the koordinator role, creating a group, closing a period and answering an
// invitation all change this world and are served back, on the group pages and on the home tab's
// /me/assignments alike; what the user reads moves the tasks, the groups' khatam and "Ayat dibaca",
// and the user's finished tasks (world_totals.h). The home tab's two groups (21 and 22) are served
// here with the rest.
#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
#include "world_photos.h"
#include "world_totals.h"

using td::fake::Json;
using td::fake::Request;

namespace {

using demo::ok;
using demo::signedOut;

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

// What one reader has read of a group's current period.
struct Tally {
  Person who;
  std::int64_t pages = 0, words = 0;
};

struct DemoGroup {
  std::int64_t id;
  std::string name;
  std::string description;
  std::vector<Member> members;
  std::int64_t pagesDone = 0;
  std::int64_t khatamCount = 0;
  std::int64_t tadarusCount = 0;
  std::int64_t totalAyat = 0;  // before the service started; what is read since adds to it
  std::vector<Json> cycles;    // closed periods as the history sends them, oldest first
  std::vector<Tally> current;  // the current period's readers, in the order they began
  std::optional<std::string> photoUrl;
  bool orgReporting = false;
  std::optional<std::string> orgName;
  std::optional<bool> consentReport, consentTartil;
  std::set<int> pagesReadHere;  // pages the demo user's reading added to pagesDone

  void credit(const Person& who, std::int64_t pages, std::int64_t words) {
    for (auto& t : current)
      if (t.who.uid == who.uid) {
        t.pages += pages;
        t.words += words;
        return;
      }
    current.push_back({who, pages, words});
  }
};

struct Photo {
  std::string bytes, contentType;
};

// An organisation's invitation to one of its groups, pending until it is accepted or declined.
struct Invite {
  std::int64_t client, group;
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

// Each task's tartil figure: the kept tajwid rules of the latest tartil upload made for it (each
// upload of a session carries the session's counts so far), passed over counted, rounded.
std::map<std::int64_t, std::int64_t> tartilByTask(const td::fake::FakeService& fake) {
  std::map<std::int64_t, std::int64_t> out;
  for (const auto& r : fake.find("POST", "/me/coverage")) {
    Json b = Json::parse(r.body, nullptr, false);
    if (!b.is_object() || !b.contains("assignment_id") || !b["assignment_id"].is_number_integer()) continue;
    if (!b.value("tartil", false) || !b.contains("tajwid_rules") || !b["tajwid_rules"].is_array()) continue;
    std::int64_t total = 0, ok = 0;
    for (const auto& rule : b["tajwid_rules"])
      if (rule.is_object()) {
        total += rule.value("total", std::int64_t{0});
        ok += rule.value("ok_count", std::int64_t{0});
      }
    if (total > 0)
      out[b["assignment_id"].get<std::int64_t>()] = static_cast<std::int64_t>(
          std::lround(100.0 * static_cast<double>(ok) / static_cast<double>(total)));
  }
  return out;
}

struct GroupsWorld {
  std::vector<DemoGroup> groups;
  std::vector<DemoTask> tasks;
  std::vector<DemoTask> archived;  // the tasks of closed periods
  std::int64_t nextTask = 9001;
  std::int64_t nextGroup = 101;
  std::map<std::string, Photo> photos;  // by path under the service's address
  std::int64_t uploads = 0;
  std::vector<Invite> invites;
  std::string baseUrl;
  std::string run;  // the run's stamp, in the addresses of uploaded photos
  std::shared_ptr<demo::Totals> totals = std::make_shared<demo::Totals>();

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
  // An active or an archived task: an archived one can still be read.
  const DemoTask* anyTask(std::int64_t id) {
    if (const DemoTask* t = task(id)) return t;
    for (const auto& t : archived)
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
      claimers.push_back(routes::claimer(
          c.who.uid, c.who.name, c.pageStart, c.pageEnd,
          {{"photo", photoOf(c.who.uid)}, {"color", c.who.color}, {"persen", c.persen}, {"level", c.who.level}}));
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
    Json extra = {{"description", g.description},
                  {"photo_url", g.photoUrl ? Json(*g.photoUrl) : Json(nullptr)},
                  {"created_by_name", creator},
                  {"anggota", static_cast<std::int64_t>(g.members.size())},
                  {"is_member", me != nullptr},
                  {"is_koordinator", me && me->role == "koordinator"},
                  {"is_creator", me && me->creator},
                  {"managers", managers},
                  {"total_ayat", g.totalAyat + totals->ayatIn(g.id)},
                  {"khatam_persen", khatamPersen(g)},
                  {"pages_done", g.pagesDone},
                  {"pages_total", 604},
                  {"khatam_count", g.khatamCount},
                  {"tadarus_count", g.tadarusCount},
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

  Json photoOf(std::int64_t uid) const {
    const auto path = demo::readerPhotoPath(uid);
    return path ? Json(baseUrl + *path) : Json(nullptr);
  }

  Json members(const DemoGroup& g) const {
    Json out = Json::array();
    for (const auto& m : g.members) {
      Json j = {{"id", m.who.uid}, {"photo_url", photoOf(m.who.uid)}, {"is_creator", m.creator}};
      if (m.named) j["display_name"] = m.who.name;
      if (!m.role.empty()) j["role"] = m.role;
      out.push_back(j);
    }
    return out;
  }

  // Newest first.
  static Json history(const DemoGroup& g) {
    Json cycles = Json::array();
    for (auto it = g.cycles.rbegin(); it != g.cycles.rend(); ++it) cycles.push_back(*it);
    return {{"cycles", cycles}};
  }

  // One reader's share of a period. `color` stands for what the service was given for the reader,
  // well formed or not.
  Json contributor(const Person& who, std::int64_t pages, std::int64_t words,
                   const std::optional<std::string>& color = std::nullopt) const {
    Json j = {{"user_id", who.uid}, {"name", who.name}};
    if (Json photo = photoOf(who.uid); !photo.is_null()) j["photo_url"] = photo;
    j["color"] = color.value_or(who.color);
    j["pages"] = pages;
    j["words"] = words;
    j["percent"] = std::round(static_cast<double>(pages) * 1000.0 / 604.0) / 10.0;
    return j;
  }

  // The group's next closed period; the reader with the most words is its top reader.
  static Json closedCycle(const DemoGroup& g, const std::optional<std::string>& closedAt, double percent, bool khatam,
                          Json summary) {
    const auto number = static_cast<std::int64_t>(g.cycles.size()) + 1;
    const Json* top = nullptr;
    for (const auto& r : summary)
      if (!top || r["words"].get<std::int64_t>() > (*top)["words"].get<std::int64_t>()) top = &r;
    Json c = {{"id", g.id * 1000 + number},
              {"cycle_number", number},
              {"closed_at", closedAt ? Json(*closedAt) : Json(nullptr)},
              {"page_start", 1},
              {"page_end", 604},
              {"percent", percent},
              {"participant_count", static_cast<std::int64_t>(summary.size())},
              {"reason", khatam ? "khatam" : "manual"},
              {"is_khatam", khatam},
              {"top", top ? Json{{"id", (*top)["user_id"]}, {"name", (*top)["name"]}} : Json(nullptr)}};
    c["summary"] = std::move(summary);
    return c;
  }

  // Closes the group's current period: its readers' shares go to the history, a whole Mushaf read
  // counts as a khatam and anything less as a tadarus, the tasks are archived and the next period
  // starts from nothing. Returns the closed period's number.
  std::int64_t closePeriod(DemoGroup& g, const std::string& closedAt) {
    Json summary = Json::array();
    for (const auto& t : g.current) summary.push_back(contributor(t.who, t.pages, t.words));
    const bool khatam = g.pagesDone >= 604;
    g.cycles.push_back(closedCycle(g, closedAt, std::round(khatamPersen(g) * 10) / 10, khatam, std::move(summary)));
    ++(khatam ? g.khatamCount : g.tadarusCount);
    g.pagesDone = 0;
    g.pagesReadHere.clear();
    g.current.clear();
    std::vector<DemoTask> active;
    for (auto& t : tasks) (t.group == g.id ? archived : active).push_back(std::move(t));
    tasks = std::move(active);
    return static_cast<std::int64_t>(g.cycles.size());
  }

  Json summary(const DemoGroup& g) const {
    std::int64_t count = 0;
    for (const auto& t : tasks) count += t.group == g.id;
    return routes::groupSummary(g.id, g.name,
                                {{"description", g.description},
                                 {"photo_url", g.photoUrl ? Json(*g.photoUrl) : Json(nullptr)},
                                 {"anggota", static_cast<std::int64_t>(g.members.size())},
                                 {"tugas", count},
                                 {"khatam_persen", khatamPersen(g)},
                                 {"khatam_count", g.khatamCount}});
  }

  Json pendingInvites() {
    Json out = Json::array();
    for (const auto& i : invites) {
      DemoGroup* g = group(i.group);
      if (!g) continue;
      out.push_back({{"client_id", i.client},
                     {"group_id", i.group},
                     {"group_name", g->name},
                     {"org_name", g->orgName ? Json(*g->orgName) : Json(nullptr)},
                     {"is_member", member(*g, kMe) != nullptr}});
    }
    return {{"invites", out}};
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
    for (const auto& [task, persen] : tartilByTask(fake))
      for (auto& t : tasks)
        if (t.id == task) t.tartilPersen = persen;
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
          if (g && readNow && !readBefore && g->pagesReadHere.insert(page).second && g->pagesDone < 604) {
            ++g->pagesDone;
            g->credit(kDemo, 1, last - first + 1);
          }
        }
        if (total == 0) continue;
        c.persen = std::max(c.persen, 100.0 * static_cast<double>(read) / static_cast<double>(total));
        if (c.persen >= 100) {
          if (!t.selesai) totals->add(kMe, t.group, {.tugas = 1});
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

// A task over juz `first`..`last`.
DemoTask juzTask(std::int64_t id, std::int64_t group, int first, int last, std::vector<Claim> claims = {}) {
  const auto& m = demo::Mushaf::get();
  DemoTask t{id, group, m.juzFirstPage(first), m.juzFirstPage(last + 1) - 1};
  for (auto& c : claims) {
    c.pageStart = t.pageStart;
    c.pageEnd = t.pageEnd;
  }
  t.claims = std::move(claims);
  return t;
}

// The explorer's further groups (ids 26 to 34): with and without photos, tasks and khatams, joined
// and not, two that report to an organisation.
void addExplorerGroups(GroupsWorld& w) {
  auto add = [&w](DemoGroup g) { w.groups.push_back(std::move(g)); };
  add({26,
       "Khataman Ramadhan Masjid Al-Falah",
       "Khatam bersama tiap Ramadhan sejak 1445 H. Tugas Ramadhan berikutnya dibagi menjelang 1 Ramadhan.",
       {{kDemo, "koordinator", true},
        {kHamid, "koordinator"},
        {kNur, "anggota"},
        {kYusuf, "anggota"},
        {kSiti, "anggota"},
        {kRahma, "anggota"}},
       0,
       3,
       0,
       18650});
  add({27,
       "Ngaji Ramadhan 1447 H",
       "Satu juz sehari selama Ramadhan. Semua juz sudah tuntas: tinggal menutup periode.",
       {{kDemo, "koordinator", true},
        {kHamid, "koordinator"},
        {kNur, "anggota"},
        {kSiti, "anggota"},
        {kYusuf, "anggota"}},
       604,
       1,
       0,
       12480});
  add({28,
       "Tahsin Ibu-Ibu Griya Asri",
       "Belajar tahsin dan tadarus tiap Selasa pagi.",
       {{kRahma, "koordinator", true}, {kDemo, "anggota"}, {kDewi, "anggota"}, {kSiti, "anggota"}},
       421,
       0,
       0,
       2210});
  add({29,
       "Komunitas Tahsin dan Tadarus Al-Qur'an Perumahan Griya Asri Blok C dan Sekitarnya",
       "Grup warga Blok C. Terbuka untuk tetangga dari blok lain.",
       {{kHasan, "koordinator", true},
        {kRahmat, "anggota"},
        {kFajar, "anggota"},
        {kNur, "anggota"},
        {kYusuf, "anggota"}},
       299,
       0,
       0,
       1875});
  add({30,
       "One Day One Juz Jakarta",
       "Satu hari satu juz, khatam tiap bulan.",
       {{kYusuf, "koordinator", true},
        {kHamid, "koordinator"},
        {kNur, "anggota"},
        {kSiti, "anggota"},
        {kDewi, "anggota"},
        {kRahmat, "anggota"},
        {kFajar, "anggota"},
        {kHasan, "anggota"}},
       87,
       12,
       0,
       74400});
  add({31,
       "Tadarus Pemuda Kampung Melayu",
       "Tugas periode ini sudah selesai; tugas baru menyusul.",
       {{kRahmat, "koordinator", true}, {kFajar, "anggota"}, {kYusuf, "anggota"}},
       150,
       0,
       0,
       960});
  add({32,
       "Rumah Quran Al-Hikmah",
       "Rumah tahfidz dan tadarus untuk anak dan remaja.",
       {{kHamid, "koordinator", true}, {kSiti, "anggota"}, {kNur, "anggota"}, {kRahma, "anggota"}},
       12,
       0,
       0,
       140});
  add({33,
       "Tadarus Pegawai Dinas Pendidikan",
       "Tadarus pegawai, rekapnya dibaca sistem kepegawaian.",
       {{kDewi, "koordinator", true}, {kHasan, "anggota"}, {kFajar, "anggota"}},
       25,
       0,
       0,
       160});
  add({34,
       "Halaqah Karyawan Amal Insani",
       "Halaqah pekanan karyawan yayasan.",
       {{kHasan, "koordinator", true}, {kRahma, "anggota"}},
       0,
       0,
       0,
       0});
  for (std::int64_t id : {33, 34}) w.group(id)->orgReporting = true;
  w.group(34)->orgName = "Yayasan Amal Insani";  // 33 reports to an organisation without a name

  // Photos drawn here and served from the service's own address.
  for (auto [id, seed] : {std::pair{26, 0}, {27, 1}, {30, 2}, {32, 3}}) {
    const std::string path = "/demo/photos/group-" + std::to_string(id) + ".png";
    w.photos[path] = {demo::groupPicture(seed), "image/png"};
    w.group(id)->photoUrl = w.baseUrl + path;
  }
  for (auto [p, seed] : {std::pair{&kSiti, 3}, {&kHamid, 1}, {&kYusuf, 2}})
    w.photos[*demo::readerPhotoPath(p->uid)] = {demo::personPicture(seed), "image/png"};

  // Ngaji Ramadhan: every juz read, so closing the period makes a khatam.
  w.tasks.push_back(juzTask(2701, 27, 1, 10, {{kHamid, 0, 0, 100}}));
  w.tasks.push_back(juzTask(2702, 27, 11, 20, {{kNur, 0, 0, 100}}));
  w.tasks.push_back(juzTask(2703, 27, 21, 30, {{kSiti, 0, 0, 100}, {kYusuf, 0, 0, 100}}));
  // Tahsin: 69.7 % of the period, two tasks still free for the user.
  w.tasks.push_back(juzTask(2801, 28, 1, 1, {{kRahma, 0, 0, 80}, {kDewi, 0, 0, 40}}));
  w.tasks.push_back(juzTask(2802, 28, 2, 2));
  w.tasks.push_back(juzTask(2803, 28, 3, 3, {{kSiti, 0, 0, 55}}));
  w.tasks.push_back(juzTask(2804, 28, 4, 4));
  // The long name, at 49.5 % (shown as 50).
  w.tasks.push_back(juzTask(2901, 29, 1, 1, {{kHasan, 0, 0, 70}}));
  w.tasks.push_back(juzTask(2902, 29, 2, 2, {{kNur, 0, 0, 25}}));
  w.tasks.push_back(juzTask(2903, 29, 3, 3));
  w.tasks.push_back(juzTask(3001, 30, 29, 29, {{kYusuf, 0, 0, 60}}));
  w.tasks.push_back(juzTask(3002, 30, 30, 30, {{kHamid, 0, 0, 90}, {kNur, 0, 0, 20}}));
  {
    const auto& m = demo::Mushaf::get();
    auto kahf = surahTask(3201, 32, m.pageOfVerse(18, 1), m.pageOfVerse(18, 110), 18, 1, 18, 110);
    kahf.claims = {{kSiti, kahf.pageStart, kahf.pageEnd, 30}};
    kahf.note = "Al-Kahfi tiap Jumat.";
    w.tasks.push_back(kahf);
  }
  w.tasks.push_back(juzTask(3301, 33, 1, 1, {{kDewi, 0, 0, 20}}));
  w.tasks.push_back(juzTask(3302, 33, 2, 2));
  w.tasks.push_back(juzTask(3401, 34, 30, 30));
}

// The words a reader reads on a page: a rate of the reader's own, so that ranking by words and by
// pages can differ.
std::int64_t wordsOf(const Person& p, std::int64_t pages) { return pages * (120 + p.uid % 17); }

// Closed periods of every kind the history draws, and the current periods' readers.
void addPeriods(GroupsWorld& w) {
  struct Share {
    const Person& who;
    std::int64_t pages;
    std::optional<std::string> color;
  };
  auto close = [&w](std::int64_t id, std::optional<std::string> closedAt, std::vector<Share> readers) {
    DemoGroup& g = *w.group(id);
    Json summary = Json::array();
    std::int64_t pages = 0;
    for (const auto& r : readers) {
      summary.push_back(w.contributor(r.who, r.pages, wordsOf(r.who, r.pages), r.color));
      pages += r.pages;
    }
    const double percent = std::round(static_cast<double>(pages) * 1000.0 / 604.0) / 10.0;
    g.cycles.push_back(GroupsWorld::closedCycle(g, closedAt, percent, pages >= 604, std::move(summary)));
  };
  auto reading = [&w](std::int64_t id, std::vector<std::pair<const Person*, std::int64_t>> readers) {
    for (auto [who, pages] : readers) w.group(id)->credit(*who, pages, wordsOf(*who, pages));
  };

  // Halaqah Subuh: two khatams and three tadarus. The readers come in the order they joined the
  // period, not by words; the service keeps whatever colour it was given.
  close(21, "2025-03-30T21:40:00Z", {{kSiti, 140}, {kHamid, 150}, {kFajar, 63}});
  // 31 December 23:30 UTC: 1 January in Jakarta.
  close(21, "2025-12-31T23:30:00Z",
        {{kNur, 110, "A33A2A"}, {kDemo, 96}, {kHamid, 180}, {kSiti, 128}, {kFajar, 50}, {kRahmat, 40}});
  close(21, std::nullopt, {{kYusuf, 80, "#a33a2a"}, {kNur, 75, "#A33A2"}, {kDemo, 70}, {kDewi, 54}});
  close(21, "2026-06-14T06:00:00Z", {});  // no readers
  close(21, "2026-09-20T05:30:00Z",
        {{kSiti, 110}, {kHamid, 150}, {kDemo, 88}, {kNur, 72}, {kFajar, 60}, {kYusuf, 50}, {kDewi, 40}, {kRahmat, 34}});
  reading(21, {{&kHamid, 120}, {&kSiti, 90}, {&kDemo, 64}, {&kNur, 50}, {&kFajar, 30}, {&kRahmat, 24}});

  // Tadarus Keluarga: closed periods, none of them a khatam (no banner).
  close(22, "2026-04-12T13:00:00Z", {{kRahma, 110}, {kDemo, 62}, {kFajar, 40}});
  close(22, "2026-08-30T12:15:00Z", {{kRahma, 70}, {kDewi, 38}, {kHasan, 25}});
  reading(22, {{&kRahma, 50}, {&kDemo, 30}, {&kFajar, 29}});

  close(23, "2026-10-02T09:00:00Z", {{kHasan, 300}, {kHamid, 200}, {kNur, 104}});
  reading(23, {{&kHasan, 25}, {&kHamid, 15}});

  // Khataman Ramadhan: three khatams and no tasks now.
  close(26, "2024-04-09T20:00:00Z", {{kHamid, 260}, {kNur, 200}, {kRahma, 144}});
  close(26, "2025-03-29T21:15:00Z", {{kHamid, 210}, {kDemo, 120}, {kNur, 154}, {kYusuf, 120}});
  close(26, "2026-03-19T22:05:00Z", {{kDemo, 150}, {kSiti, 130}, {kHamid, 180}, {kNur, 144}});

  close(27, "2025-03-30T16:45:00Z", {{kHamid, 240}, {kNur, 200}, {kDemo, 164}});
  reading(27, {{&kHamid, 200}, {&kDemo, 180}, {&kNur, 124}, {&kSiti, 100}});

  // One Day One Juz: a khatam every month of 2025.
  const Person* monthly[] = {&kYusuf, &kHamid, &kNur, &kSiti, &kDewi, &kRahmat, &kFajar, &kHasan};
  for (int month = 1; month <= 12; ++month) {
    std::vector<Share> readers;
    std::int64_t left = 604;
    for (int i = 0; i < 4; ++i) {
      const std::int64_t pages = i == 3 ? left : 100 + 40 * ((month + i) % 3);
      readers.push_back({*monthly[(month + i) % 8], pages});
      left -= pages;
    }
    char closedAt[32];
    std::snprintf(closedAt, sizeof closedAt, "2025-%02d-28T13:00:00Z", month);
    close(30, std::string(closedAt), std::move(readers));
  }
  reading(30, {{&kYusuf, 40}, {&kHamid, 30}, {&kNur, 17}});
  reading(28, {{&kRahma, 200}, {&kDewi, 121}, {&kSiti, 100}});
}

GroupsWorld demoGroups(const std::string& baseUrl) {
  GroupsWorld w;
  w.baseUrl = baseUrl;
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
       3,
       3920},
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
       2,
       850},
      {23,
       "Majelis Al-Ikhlas",
       "Kajian dan tadarus pekanan warga kompleks. Terbuka untuk umum.",
       {{kHasan, "koordinator", true}, {kHamid, "anggota"}, {kNur, "anggota"}},
       40,
       1,
       0,
       610},
      {24, "Kajian Remaja Masjid", "Grup baru, belum ada tugas.", {{kDemo, "koordinator", true}, {kYusuf, "anggota"}}},
      {25,
       "Tadarus Karyawan",
       "Tadarus rutin karyawan, dilaporkan ke bagian SDM.",
       {{kRahma, "koordinator", true}, {kDemo, "anggota"}, {kSiti, "anggota"}},
       20,
       0,
       0,
       120},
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
    auto bantu = surahTask(2103, 21, 604, 604, 112, 1, 112, 4);
    bantu.claims = {{kFajar, 604, 604, 35}};
    w.tasks.push_back(bantu);
    // Free ("Ambil"): juz 15 by its pages.
    w.tasks.push_back(juzTask(2104, 21, 15, 15));
    auto full = surahTask(2105, 21, 3, 3, 2, 6, 2, 16);
    full.claims = {{kSiti, 3, 3, 80}, {kNur, 3, 3, 55}, {kYusuf, 3, 3, 20}};
    full.full = true;
    w.tasks.push_back(full);
    auto race = surahTask(2106, 21, 604, 604, 113, 1, 113, 5);
    race.claims = {{kNur, 604, 604, 10}, {kRahmat, 604, 604, 0}};
    race.refuseNextClaim = true;
    w.tasks.push_back(race);
    auto late = mine(surahTask(2107, 21, 604, 604, 114, 1, 114, 6), 60, dayText(-3),
                     {{kFajar, 604, 604, 20}, {kRahmat, 604, 604, 45}});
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
    // Over two pages, by its pages.
    auto rahma = DemoTask{2204, 22, 4, 5};
    rahma.claims = {{kRahma, 4, 5, 90}};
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
  addExplorerGroups(w);
  addPeriods(w);
  // Pending invitations, in the order they are asked: one without the organisation's name, one
  // to a group the user is already in, one more.
  w.invites = {{501, 33}, {502, 25}, {503, 34}};
  return w;
}

std::optional<int> intField(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int>();
}

// What the service takes and gives at most.
constexpr std::size_t kMaxFound = 50;
constexpr long kMaxName = 80, kMaxDescription = 500;  // UTF-16 units, as the app counts them
constexpr std::size_t kMaxPhotoBytes = std::size_t(5) << 20;

std::string trimmed(const std::string& text) {
  const char* space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The length in UTF-16 units; none for text that is not UTF-8.
std::optional<long> utf16Units(const std::string& text) {
  glong units = 0;
  gunichar2* converted = g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()), nullptr, &units, nullptr);
  if (!converted) return std::nullopt;
  g_free(converted);
  return units;
}

// Now, as the service writes a closing time.
std::string nowUtc() {
  GDateTime* now = g_date_time_new_now_utc();
  gchar* text = g_date_time_format(now, "%Y-%m-%dT%H:%M:%SZ");
  std::string out = text;
  g_free(text);
  g_date_time_unref(now);
  return out;
}

td::fake::Response noGroup() { return td::fake::detail(404, "Grup tidak ditemukan"); }
td::fake::Response noTask() { return td::fake::detail(404, "Tugas tidak ditemukan"); }
td::fake::Response notKoordinator() { return td::fake::detail(403, "Hanya koordinator yang bisa melakukannya"); }

}  // namespace

DEMO_WORLD_PART(groups, 35) {
  auto& fake = world.fake;
  auto w = std::make_shared<GroupsWorld>(demoGroups(fake.baseUrl()));
  world.own<std::shared_ptr<GroupsWorld>>(w);
  // The tasks the user finishes count in the user's totals; what is read in a task counts in its
  // group's. (Weak: the totals outlive nothing of this part.)
  w->run = world.run;
  w->totals = world.shared<demo::Totals>();
  w->totals->groupOfTask = [weak = std::weak_ptr<GroupsWorld>(w)](std::int64_t task) -> std::optional<std::int64_t> {
    auto groups = weak.lock();
    const DemoTask* t = groups ? groups->anyTask(task) : nullptr;
    return t ? std::optional(t->group) : std::nullopt;
  };
  w->totals->followers.push_back([weak = std::weak_ptr<GroupsWorld>(w), &fake] {
    if (auto groups = weak.lock()) groups->followReading(fake);
  });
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
  // By name, any case; groups made here come first, newest first.
  routes::on(fake, routes::kGroupSearch, [w](const Request& r) {
    const std::string q = lower(r.queryParam("q").value_or(""));
    Json found = Json::array();
    for (const auto& g : w->groups) {
      if (lower(g.name).find(q) == std::string::npos) continue;
      found.push_back(w->summary(g));
      if (found.size() == kMaxFound) break;
    }
    return td::fake::json(200, {{"groups", found}});
  });
  routes::on(fake, routes::kGroupCreate, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    Json b = Json::parse(r.body, nullptr, false);
    if (!b.is_object() || !b.contains("name") || !b["name"].is_string())
      return td::fake::detail(422, "Nama grup wajib diisi");
    const std::string name = trimmed(b["name"].get<std::string>());
    const std::string description = b.contains("description") && b["description"].is_string()
                                        ? trimmed(b["description"].get<std::string>())
                                        : "";
    const auto nameUnits = utf16Units(name), descriptionUnits = utf16Units(description);
    if (!nameUnits || !descriptionUnits) return td::fake::detail(422, "Teks bukan UTF-8");
    if (*nameUnits < 3) return td::fake::detail(422, "Nama grup minimal 3 karakter");
    if (*nameUnits > kMaxName) return td::fake::detail(422, "Nama grup maksimal 80 karakter");
    if (*descriptionUnits > kMaxDescription) return td::fake::detail(422, "Deskripsi maksimal 500 karakter");
    for (const auto& g : w->groups)
      if (lower(g.name) == lower(name)) return td::fake::detail(409, "Nama grup sudah dipakai, pilih nama lain");
    DemoGroup g{w->nextGroup++, name, description, {{kDemo, "koordinator", true}}};
    const auto id = g.id;
    w->groups.insert(w->groups.begin(), std::move(g));
    return td::fake::json(200, {{"id", id}});
  });
  routes::on(fake, routes::kGroupMembers, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* g = w->group(idOf(r, "id"));
    if (!g) return noGroup();
    return td::fake::json(200, {{"members", w->members(*g)}});
  });
  routes::on(fake, routes::kKhatamHistory, [w](const Request& r) {
    auto* g = w->group(idOf(r, "id"));
    if (!g) return noGroup();
    return td::fake::json(200, GroupsWorld::history(*g));
  });
  routes::on(fake, routes::kPublicTask, [w](const Request& r) {
    const auto* t = w->anyTask(idOf(r, "id"));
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
      if (part.body.size() > kMaxPhotoBytes) return td::fake::detail(413, "Foto maksimal 5 MB");
      const std::string type = part.contentType.empty() ? "image/jpeg" : part.contentType;
      const char* ext = type == "image/png" ? ".png" : type == "image/webp" ? ".webp" : ".jpg";
      // A new address per upload, in this run only, so that no cache shows an old picture.
      const std::string path = "/demo/photos/group-" + std::to_string(g->id) + "-" + w->run + "-" +
                               std::to_string(++w->uploads) + ext;
      w->photos[path] = {part.body, type};
      g->photoUrl = w->baseUrl + path;
      return td::fake::json(200, {{"photo_url", *g->photoUrl}});
    }
    return td::fake::detail(422, "Berkas foto wajib");
  });
  fake.on("GET", "/demo/photos/*", [w](const Request& r) {
    auto it = w->photos.find(r.path);
    if (it == w->photos.end()) return td::fake::detail(404, "Foto tidak ditemukan");
    return td::fake::conditional(r, td::fake::bytes(200, it->second.bytes, it->second.contentType));
  });

  routes::on(fake, routes::kCloseCycle, [w, signedIn, &fake](const Request& r) {
    if (!signedIn(r)) return signedOut();
    auto* g = w->group(idOf(r, "id"));
    if (!g) return noGroup();
    if (!GroupsWorld::koordinator(*g, kMe)) return notKoordinator();
    w->followReading(fake);  // what was read until now belongs to the closed period
    return td::fake::json(200, {{"cycle_number", w->closePeriod(*g, nowUtc())}});
  });

  // Organisation invitations: accepting joins the group (when the user is not in it yet) and gives
  // the consent to its reporting; declining drops the invitation; "later" leaves it pending, so it
  // is asked again at the next start. They are the demo account's: another account has none.
  routes::on(fake, routes::kOrgInvites, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    if (demo::sessionUser(r) != kMe) return td::fake::json(200, {{"invites", Json::array()}});
    return td::fake::json(200, w->pendingInvites());
  });
  routes::on(fake, routes::kOrgInviteReply, [w, signedIn](const Request& r) {
    if (!signedIn(r)) return signedOut();
    if (demo::sessionUser(r) != kMe) return td::fake::detail(404, "Undangan tidak ditemukan");
    const auto client = idOf(r, "cid"), gid = idOf(r, "gid");
    auto it = std::find_if(w->invites.begin(), w->invites.end(),
                           [&](const Invite& i) { return i.client == client && i.group == gid; });
    DemoGroup* g = w->group(gid);
    if (it == w->invites.end() || !g) return td::fake::detail(404, "Undangan tidak ditemukan");
    Json b = Json::parse(r.body, nullptr, false);
    const std::string action = b.is_object() && b.contains("action") && b["action"].is_string() ? b["action"] : "";
    if (action == "later") return ok();
    if (action == "accept") {
      if (!GroupsWorld::member(*g, kMe)) g->members.push_back({kDemo, "anggota"});
      g->consentReport = true;
      g->consentTartil = false;
    } else if (action != "decline") {
      return td::fake::detail(422, "action harus accept, decline atau later");
    }
    w->invites.erase(it);
    return ok();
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
