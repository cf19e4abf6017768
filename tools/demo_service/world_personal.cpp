// The demo account's personal reading ("Ngaji Sendiri"), its session archive and the sessions'
// reports.
//
// Personal reading: three finished khatams in the history (with their days), cycle 4 under way with
// 603 of 604 pages read and the position on page 604, a daily target already reached today (so
// the card's "Hari ini" shows green), and a reminder at Ba'da Subuh. Today's portion follows the
// saved target; the position label follows the last page; personal coverage uploads (read from the
// service's request log, as world_reading.cpp answers them) add their pages, and once page 604 is
// read the cycle is recorded as khatam 4, cycle 5 starts, and the next state names it until the
// celebration is marked. Today's pages count across cycles.
//
// The archive: the sessions the demo account has recorded in this run (from the same log), newest
// first, each from when its reading screen started (see startOf), over older ones on several days: tartil and ordinary, one without a date, dates with and
// without a zone and a date alone. Their reports cover every state of the report screen: a score
// with rules and words to correct, no score, no rules, a 0/0 rule, the ordinary-mode answer with the
// service's message and without one (on tartil sessions, so their chips open them), and one the
// service does not find (404).
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_service/routes/routes.h"
#include "mushaf/surah_names.h"
#include "world.h"
#include "world_mushaf.h"

using td::fake::Json;
using td::fake::Request;

namespace {

namespace routes = td::fake::routes;

constexpr std::int64_t kDemoUser = 7;
constexpr int kPages = 604;

std::optional<int> pageOfWord(std::int64_t id) {
  const int page = demo::Mushaf::get().pageOfWord(id);
  return page ? std::optional<int>(page) : std::nullopt;
}

// Where a page begins: "Al-Baqarah 6".
std::optional<std::string> positionLabel(int page) {
  const auto v = demo::Mushaf::get().firstVerse(page);
  if (!v.surah) return std::nullopt;
  return td::surahLatin(v.surah) + " " + std::to_string(v.ayah);
}

int juzStart(int j) { return demo::Mushaf::get().juzFirstPage(j); }

std::int64_t nowMicros() { return g_get_real_time(); }

// The wall-clock time of a logged request (the log keeps the monotonic time of its arrival).
std::int64_t wallMicros(const Request& r) { return nowMicros() - (g_get_monotonic_time() - r.receivedUs); }

std::string isoUtc(std::int64_t us) {
  GDateTime* g = g_date_time_new_from_unix_utc(us / 1000000);
  gchar* s = g_date_time_format(g, "%Y-%m-%dT%H:%M:%SZ");
  std::string out = s;
  g_free(s);
  g_date_time_unref(g);
  return out;
}

std::int64_t parseMicros(const std::string& iso) {
  GDateTime* g = g_date_time_new_from_iso8601(iso.c_str(), nullptr);
  if (!g) return nowMicros();
  const std::int64_t us = g_date_time_to_unix(g) * 1000000;
  g_date_time_unref(g);
  return us;
}

// The local calendar day of a time, as a day number (consecutive days differ by one).
std::int64_t localDay(std::int64_t us) {
  GDateTime* g = g_date_time_new_from_unix_local(us / 1000000);
  GDate* d = g_date_new_dmy(static_cast<GDateDay>(g_date_time_get_day_of_month(g)),
                            static_cast<GDateMonth>(g_date_time_get_month(g)),
                            static_cast<GDateYear>(g_date_time_get_year(g)));
  const std::int64_t day = g_date_get_julian(d);
  g_date_free(d);
  g_date_time_unref(g);
  return day;
}

std::string localDateText(std::int64_t us) {
  GDateTime* g = g_date_time_new_from_unix_local(us / 1000000);
  gchar* s = g_date_time_format(g, "%Y-%m-%d");
  std::string out = s;
  g_free(s);
  g_date_time_unref(g);
  return out;
}

// Whole days from today to the local calendar day of an ISO date ("2027-01-14"), today counting 1.
std::int64_t daysUntil(const std::string& isoDate) {
  int y = 0, m = 0, d = 0;
  if (std::sscanf(isoDate.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return 1;
  GDateTime* end = g_date_time_new_local(y, m, d, 0, 0, 0);
  GDateTime* now = g_date_time_new_now_local();
  if (!end || !now) {
    if (end) g_date_time_unref(end);
    if (now) g_date_time_unref(now);
    return 1;
  }
  GDateTime* today = g_date_time_new_local(g_date_time_get_year(now), g_date_time_get_month(now),
                                           g_date_time_get_day_of_month(now), 0, 0, 0);
  const double days = std::round(static_cast<double>(g_date_time_difference(end, today)) / G_TIME_SPAN_DAY);
  g_date_time_unref(end);
  g_date_time_unref(now);
  g_date_time_unref(today);
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(days) + 1);
}

struct Khatam {
  std::int64_t n;
  std::string startedAt, finishedAt;
  std::int64_t hari;
};

struct Personal {
  std::int64_t cycle = 1;
  std::int64_t startedUs = nowMicros();
  std::set<int> pagesRead;                         // of the current cycle
  std::set<std::int64_t> words;                    // covered in the current cycle
  std::set<int> wholePages;                        // read in full before the demo started: every word counts
  std::map<std::int64_t, std::int64_t> readOnDay;  // local day -> pages read that day, in any cycle
  int lastPage = 1;
  Json target = {{"kind", "none"}};
  std::vector<Khatam> riwayat;  // oldest first
  std::optional<std::int64_t> baruKhatam;
  bool cycleJustBegun = false;  // by finishing the last one; nothing read of this one yet
  Json reminder = {{"enabled", false}, {"slots", Json::array()}};

  void readPage(int page, std::int64_t day) {
    if (!pagesRead.insert(page).second) return;
    cycleJustBegun = false;
    ++readOnDay[day];
  }

  // Today's pages count across cycles: the page that finishes one and those read after it.
  std::int64_t doneToday() const {
    auto it = readOnDay.find(localDay(nowMicros()));
    return it == readOnDay.end() ? 0 : it->second;
  }

  std::int64_t juzDone() const {
    std::int64_t n = 0;
    for (int j = 1; j <= 30; ++j) {
      const int last = j == 30 ? kPages : juzStart(j + 1) - 1;
      bool all = true;
      for (int p = juzStart(j); p <= last && all; ++p) all = pagesRead.count(p) > 0;
      n += all;
    }
    return n;
  }

  Json today() const {
    const std::int64_t done = doneToday();
    const std::int64_t left = kPages - static_cast<std::int64_t>(pagesRead.size());
    const std::string kind = target.value("kind", "none");
    Json t = {{"done_today", done}};
    std::optional<std::int64_t> portion;
    if (kind == "harian") {
      const std::int64_t perDay = std::max<std::int64_t>(1, target.value("pages_per_day", std::int64_t{10}));
      portion = std::min(perDay, left + done);
      // Finishing at this pace: the pages left after today's portion, a portion a day.
      const std::int64_t after = std::max<std::int64_t>(0, left - std::max<std::int64_t>(0, *portion - done));
      const std::int64_t days = (after + perDay - 1) / perDay;
      t["estimated_end"] = localDateText(nowMicros() + days * G_TIME_SPAN_DAY) + "T00:00:00";
    } else if (kind == "tanggal" && target.contains("end_date")) {
      const std::int64_t days = daysUntil(target["end_date"].get<std::string>());
      portion = std::max<std::int64_t>(1, (left + done + days - 1) / days);
      t["message"] = "Sisa " + std::to_string(days) + " hari menuju target.";
    }
    if (portion) {
      t["target_today"] = *portion;
      t["behind"] = 0;
      const bool reached = done >= *portion;
      t["status"] = reached ? "tercapai" : "kurang";
      if (kind == "harian")
        t["message"] = reached ? "Porsi hari ini tercapai. Barakallahu fiik!"
                               : "Tinggal " + std::to_string(*portion - done) + " halaman lagi hari ini.";
    } else {
      t["status"] = "bebas";
    }
    return t;
  }

  Json state() const {
    const auto done = static_cast<std::int64_t>(pagesRead.size());
    Json history = Json::array();
    for (auto it = riwayat.rbegin(); it != riwayat.rend(); ++it)
      history.push_back(
          {{"n", it->n}, {"started_at", it->startedAt}, {"finished_at", it->finishedAt}, {"hari", it->hari}});
    Json s = {{"cycle_number", cycle},
              {"started_at", isoUtc(startedUs)},
              {"pages_done", done},
              {"total_pages", kPages},
              {"persen", static_cast<double>(done) * 100.0 / kPages},
              {"juz_done", juzDone()},
              {"last_page", lastPage},
              {"position_label", nullptr},
              {"target", target},
              {"today", today()},
              {"khatam_selesai", static_cast<std::int64_t>(riwayat.size())},
              {"riwayat", history},
              {"baru_khatam", nullptr}};
    if (auto label = positionLabel(lastPage)) s["position_label"] = *label;
    if (baruKhatam) s["baru_khatam"] = *baruKhatam;
    return s;
  }

  Json coveredIn(int from, int to) const {
    const auto& m = demo::Mushaf::get();
    Json ids = Json::array();
    for (int page = std::max(from, 1); page <= std::min(to, kPages); ++page) {
      const auto [first, last] = m.wordsOf(page);
      if (wholePages.count(page)) {
        for (auto id = first; id <= last; ++id) ids.push_back(id);
        continue;
      }
      for (auto it = words.lower_bound(first); it != words.end() && *it <= last; ++it) ids.push_back(*it);
    }
    return ids;
  }

  // A page of the demo layouts counts as read once 70 % of its words are covered (as a group's).
  void wordsHeard(const std::vector<std::int64_t>& ids, std::int64_t atUs) {
    std::set<int> touched;
    for (auto id : ids) {
      if (auto page = pageOfWord(id)) {
        words.insert(id);
        touched.insert(*page);
      }
    }
    for (int page : touched) {
      const auto [first, last] = demo::Mushaf::get().wordsOf(page);
      std::int64_t n = 0;
      for (auto it = words.lower_bound(first); it != words.end() && *it <= last; ++it) ++n;
      if (n * 10 >= (last - first + 1) * 7) readPage(page, localDay(atUs));
    }
    if (static_cast<int>(pagesRead.size()) >= kPages) finishCycle(atUs);
  }

  void finishCycle(std::int64_t atUs) {
    const std::int64_t hari = std::max<std::int64_t>(1, localDay(atUs) - localDay(startedUs) + 1);
    riwayat.push_back({cycle, isoUtc(startedUs), isoUtc(atUs), hari});
    baruKhatam = cycle;
    ++cycle;
    startedUs = atUs;
    pagesRead.clear();
    words.clear();
    wholePages.clear();
    lastPage = 1;
    cycleJustBegun = true;
  }

  // The session that finished the cycle saves its last page when it closes: the new cycle stays on
  // page 1 rather than continuing from the end.
  void savePosition(int page) {
    if (cycleJustBegun && page == kPages) return;
    cycleJustBegun = false;
    lastPage = page;
  }
};

// The demo account's: cycle 4 a page from its end.
Personal demoPersonal() {
  Personal p;
  p.cycle = 4;
  p.startedUs = parseMicros("2026-10-24T22:30:00Z");
  p.riwayat = {{1, "2025-10-01T23:00:00Z", "2025-12-09T14:05:00Z", 70},
               {2, "2026-01-02T21:40:00Z", "2026-02-22T12:30:00Z", 52},
               {3, "2026-08-30T22:10:00Z", "2026-10-13T13:45:00Z", 45}};
  const std::int64_t today = localDay(nowMicros());
  for (int page = 1; page < kPages; ++page) {
    p.readPage(page, page >= kPages - 5 ? today : today - 1);
    p.wholePages.insert(page);
  }
  p.lastPage = kPages;
  p.target = {{"kind", "harian"}, {"pages_per_day", 5}};
  p.reminder = {{"enabled", true}, {"slots", Json::array({"05:30"})}};
  return p;
}

// ---- The archive ----

struct Session {
  std::int64_t id;
  Json recap;
  Json rapor;  // null: the service has no report for it (404)
};

const char* ruleName(const std::string& rule) {
  if (rule == "mad_thabii") return "Mad Thabi'i";
  if (rule == "ghunnah") return "Ghunnah";
  if (rule == "idgham") return "Idgham";
  if (rule == "ikhfa") return "Ikhfa'";
  if (rule == "qalqalah") return "Qalqalah";
  return nullptr;
}

Json kaidah(const std::string& kode, std::int64_t total, std::int64_t tepat, const std::string& saran = "") {
  const char* name = ruleName(kode);
  return {{"kode", kode}, {"nama", name ? name : kode}, {"saran", saran}, {"total", total}, {"tepat", tepat}};
}

Json perbaikan(std::int64_t wordId, const std::string& teks, const std::string& ayat, const std::string& rule,
               std::optional<std::int64_t> seharusnya, std::optional<std::int64_t> dibaca) {
  const char* name = ruleName(rule);
  Json p = {{"word_id", wordId},          {"teks", teks},          {"ayat", ayat},
            {"nama", name ? name : rule}, {"seharusnya", nullptr}, {"dibaca", nullptr}};
  if (seharusnya) p["seharusnya"] = *seharusnya;
  if (dibaca) p["dibaca"] = *dibaca;
  return p;
}

std::vector<Session> seededSessions() {
  std::vector<Session> s;
  // Begun at 04:10 in Jakarta: the archive shows its local day (15 Dec), not the UTC one.
  s.push_back({601,
               routes::sessionRecap(601, {{"tanggal", "2026-12-14T21:10:00Z"},
                                          {"selesai", "2026-12-14T21:28:00Z"},
                                          {"halaman", 3},
                                          {"kata", 412},
                                          {"tartil", true},
                                          {"tartil_persen", 87}}),
               {{"tartil", true},
                {"pesan", ""},
                {"persen", 87},
                {"kaidah", Json::array({kaidah("mad_thabii", 24, 24),
                                        kaidah("ghunnah", 9, 6, "Tahan dengung dua harakat sebelum melepas nun."),
                                        kaidah("qalqalah", 5, 4)})},
                {"perbaiki",
                 Json::array({perbaikan(77376, "\u0671\u0644\u0644\u0651\u064E\u0647\u064F", "112:2", "ghunnah", 2, 1),
                              perbaikan(77392, "\u0623\u064E\u0639\u064F\u0648\u0630\u064F", "113:1", "ghunnah", 2,
                                        std::nullopt),
                              perbaikan(77386, "\u0648\u064E\u0644\u064E\u0645\u0652", "112:4", "qalqalah",
                                        std::nullopt, std::nullopt)})}}});
  s.push_back({602,
               routes::sessionRecap(602, {{"tanggal", "2026-12-13T12:30:00Z"},
                                          {"selesai", "2026-12-13T12:52:00Z"},
                                          {"halaman", 2},
                                          {"kata", 260},
                                          {"tartil", false}}),
               {{"tartil", false}, {"pesan", "Sesi ini dibaca tanpa Mode Tartil, jadi tajwidnya tidak dinilai."}}});
  // A zone-less time stays as written.
  s.push_back({603,
               routes::sessionRecap(603, {{"tanggal", "2026-12-12T20:00:00"},
                                          {"selesai", "2026-12-12T20:06:00"},
                                          {"halaman", 1},
                                          {"kata", 0},
                                          {"tartil", true}}),
               {{"tartil", true}, {"pesan", ""}, {"kaidah", Json::array()}, {"perbaiki", Json::array()}}});
  // No date at all: the tile reads "Sesi".
  s.push_back(
      {604,
       routes::sessionRecap(604, {{"tanggal", nullptr},
                                  {"selesai", nullptr},
                                  {"voiced_ms", 45000},
                                  {"halaman", 12},
                                  {"kata", 1234},
                                  {"tartil", true},
                                  {"tartil_persen", 100}}),
       {{"tartil", true},
        {"pesan", ""},
        {"persen", 100},
        {"kaidah", Json::array({kaidah("mad_thabii", 31, 31), kaidah("idgham", 0, 0, "Belum ada bacaan idgham.")})},
        {"perbaiki", Json::array()}}});
  // Recorded in tartil mode but not evaluated: the archive's chip opens the report's ordinary-mode
  // states, with the service's message and without one.
  s.push_back({607,
               routes::sessionRecap(607, {{"tanggal", "2026-12-11T05:00:00Z"},
                                          {"selesai", "2026-12-11T05:03:00Z"},
                                          {"halaman", 1},
                                          {"kata", 41},
                                          {"tartil", true}}),
               {{"tartil", false}, {"pesan", "Sesi ini terlalu singkat untuk dinilai tajwidnya."}}});
  s.push_back({608,
               routes::sessionRecap(608, {{"tanggal", "2026-12-11T04:40:00Z"},
                                          {"selesai", "2026-12-11T04:41:00Z"},
                                          {"halaman", 1},
                                          {"kata", 12},
                                          {"tartil", true}}),
               {{"tartil", false}, {"pesan", ""}}});
  // A date alone; the service has no report for it.
  s.push_back({605,
               routes::sessionRecap(605, {{"tanggal", "2026-12-10"},
                                          {"selesai", nullptr},
                                          {"voiced_ms", 1260000},
                                          {"halaman", 4},
                                          {"kata", 530},
                                          {"tartil", true},
                                          {"tartil_persen", 64}}),
               nullptr});
  s.push_back({606,
               routes::sessionRecap(606, {{"tanggal", "2026-12-08T02:15:00+07:00"},
                                          {"selesai", "2026-12-08T03:20:00+07:00"},
                                          {"halaman", 20},
                                          {"kata", 2890},
                                          {"tartil", false}}),
               {{"tartil", false}, {"pesan", ""}}});
  return s;
}

struct Recorded {
  std::string uuid;
  std::int64_t firstUs = 0, lastUs = 0, voicedMs = 0;
  std::set<std::int64_t> words;
  bool tartil = false;
  Json rules = Json::array();
  std::map<std::pair<std::int64_t, std::string>, Json> misses;
};

struct PersonalWorld {
  demo::World* world = nullptr;
  std::map<std::int64_t, Personal> personal;               // by user
  std::size_t seen = 0;                                    // coverage uploads of the log taken in
  std::map<std::int64_t, std::vector<Recorded>> recorded;  // by user, oldest first
  std::vector<Session> seeded = seededSessions();

  Personal& of(std::int64_t user) {
    auto it = personal.find(user);
    if (it == personal.end()) it = personal.emplace(user, user == kDemoUser ? demoPersonal() : Personal{}).first;
    return it->second;
  }

  // Takes in the coverage uploads logged since the last look, in order.
  void sync() {
    const auto uploads = world->fake.find("POST", "/me/coverage");
    for (; seen < uploads.size(); ++seen) {
      const Request& r = uploads[seen];
      auto user = demo::sessionUser(r);
      Json b = Json::parse(r.body, nullptr, false);
      if (!user || !b.is_object() || !b.contains("client_uuid") || !b["client_uuid"].is_string() ||
          !b.contains("hits") || !b["hits"].is_array())
        continue;
      std::vector<std::int64_t> ids;
      for (const auto& h : b["hits"])
        if (h.is_object() && h.contains("word_id") && h["word_id"].is_number_integer())
          ids.push_back(h["word_id"].get<std::int64_t>());
      for (const auto& id : b.value("read_words", Json::array()))
        if (id.is_number_integer()) ids.push_back(id.get<std::int64_t>());
      const std::int64_t at = wallMicros(r);
      if (b.value("personal", false)) of(*user).wordsHeard(ids, at);
      record(*user, b, ids, at);
    }
  }

  void record(std::int64_t user, const Json& b, const std::vector<std::int64_t>& ids, std::int64_t at) {
    auto& list = recorded[user];
    const std::string uuid = b["client_uuid"].get<std::string>();
    auto it = std::find_if(list.begin(), list.end(), [&](const Recorded& s) { return s.uuid == uuid; });
    if (it == list.end()) {
      Recorded fresh;
      fresh.uuid = uuid;
      fresh.voicedMs = b.value("voiced_ms", std::int64_t{0});
      fresh.firstUs = startOf(user, b, at, list.empty() ? 0 : list.back().lastUs);
      list.push_back(std::move(fresh));
      it = std::prev(list.end());
    }
    it->lastUs = at;
    it->voicedMs = std::max(it->voicedMs, b.value("voiced_ms", std::int64_t{0}));
    for (const auto& h : b["hits"])
      if (h.is_object() && h.contains("word_id") && h["word_id"].is_number_integer())
        it->words.insert(h["word_id"].get<std::int64_t>());
    (void)ids;
    if (b.value("tartil", false)) {
      it->tartil = true;
      // Each upload carries the session's rules so far: the last one holds them all.
      if (b.contains("tajwid_rules") && b["tajwid_rules"].is_array() && !b["tajwid_rules"].empty())
        it->rules = b["tajwid_rules"];
      for (const auto& m : b.value("tajwid_miss", Json::array())) {
        if (!m.is_object() || !m.contains("word_id") || !m["word_id"].is_number_integer()) continue;
        it->misses[{m["word_id"].get<std::int64_t>(), m.value("rule", "")}] = m;
      }
    }
  }

  // When a session began, as the service sees it: a reading screen asks for the words already
  // covered in its range as it starts (a task's, the personal cycle's or the user's own), so the
  // user's latest such request before the session's first upload and after the previous session's
  // last one. Without one, the first upload's voiced time back from its arrival.
  std::int64_t startOf(std::int64_t user, const Json& b, std::int64_t firstAt, std::int64_t after) const {
    std::string path = "/me/covered";
    if (b.contains("assignment_id") && b["assignment_id"].is_number_integer())
      path = "/tasks/" + std::to_string(b["assignment_id"].get<std::int64_t>()) + "/covered";
    else if (b.value("personal", false))
      path = "/me/ngaji/covered";
    std::optional<std::int64_t> start;
    for (const auto& r : world->fake.find("GET", path)) {
      const std::int64_t t = wallMicros(r);
      if (t > after && t <= firstAt && demo::sessionUser(r) == user) start = t;
    }
    return start.value_or(firstAt - b.value("voiced_ms", std::int64_t{0}) * 1000);
  }

  std::vector<Session> sessionsOf(std::int64_t user) {
    sync();
    std::vector<Session> out;
    const auto& list = recorded[user];
    for (std::size_t i = list.size(); i-- > 0;) {
      const Recorded& s = list[i];
      if (s.words.empty()) continue;  // nothing heard: no session to archive
      std::set<int> pages;
      for (auto id : s.words)
        if (auto p = pageOfWord(id)) pages.insert(*p);
      const std::int64_t id = 900 + static_cast<std::int64_t>(i);
      Json recap = routes::sessionRecap(id,
                                        {{"tanggal", isoUtc(s.firstUs)},
                                         {"selesai", isoUtc(std::max(s.lastUs, s.firstUs + 1000000))},
                                         {"voiced_ms", s.voicedMs},
                                         {"halaman", static_cast<std::int64_t>(std::max<std::size_t>(1, pages.size()))},
                                         {"kata", static_cast<std::int64_t>(s.words.size())},
                                         {"tartil", s.tartil}});
      Json rapor = {{"tartil", s.tartil}, {"pesan", ""}};
      if (s.tartil) {
        std::int64_t total = 0, ok = 0;
        Json rules = Json::array();
        for (const auto& r : s.rules) {
          const std::int64_t t = r.value("total", std::int64_t{0}), k = r.value("ok_count", std::int64_t{0});
          total += t;
          ok += k;
          rules.push_back(
              kaidah(r.value("rule", ""), t, k, k < t ? "Ulangi kata yang ditandai merah sampai tepat." : ""));
        }
        if (total > 0) {
          const auto persen = static_cast<std::int64_t>(
              std::lround(100.0 * static_cast<double>(ok) / static_cast<double>(total)));
          recap["tartil_persen"] = persen;
          rapor["persen"] = persen;
        }
        Json fixes = Json::array();
        for (const auto& [key, m] : s.misses) {
          std::string teks = "?", ayat = "";
          if (const auto* w = demo::Mushaf::get().word(key.first)) {
            teks = std::string(w->glyph);
            while (!teks.empty() && teks.back() == ' ') teks.pop_back();
            ayat = std::to_string(w->surah) + ":" + std::to_string(w->ayah);
          }
          std::optional<std::int64_t> expect, got;
          if (m.contains("expect") && m["expect"].is_number_integer()) expect = m["expect"].get<std::int64_t>();
          if (m.contains("got") && m["got"].is_number_integer()) got = m["got"].get<std::int64_t>();
          fixes.push_back(perbaikan(key.first, teks, ayat, key.second, expect, got));
        }
        rapor["kaidah"] = rules;
        rapor["perbaiki"] = fixes;
      }
      out.push_back({id, recap, rapor});
    }
    if (user == kDemoUser)
      for (const auto& s : seeded) out.push_back(s);
    return out;
  }
};

std::optional<std::int64_t> queryInt(const Request& r, const char* key) {
  auto v = r.queryParam(key);
  if (!v) return std::nullopt;
  try {
    return std::stoll(*v);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

DEMO_WORLD_PART(personal, 42) {
  auto& fake = world.fake;
  auto w = std::make_shared<PersonalWorld>();
  w->world = &world;
  world.own<std::shared_ptr<PersonalWorld>>(w);
  const auto signedOut = [] { return td::fake::detail(401, "Sesi berakhir"); };

  routes::on(fake, routes::kNgaji, [w, signedOut](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    w->sync();
    return td::fake::json(200, w->of(*user).state());
  });
  routes::on(fake, routes::kNgajiCovered, [w, signedOut](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    w->sync();
    const int from = static_cast<int>(queryInt(r, "page_start").value_or(1));
    const int to = static_cast<int>(queryInt(r, "page_end").value_or(from));
    return td::fake::json(200, {{"word_ids", w->of(*user).coveredIn(from, to)}});
  });
  routes::on(fake, routes::kNgajiPosition, [w, signedOut](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    w->sync();
    Json b = Json::parse(r.body, nullptr, false);
    if (!b.is_object() || !b.contains("page") || !b["page"].is_number_integer())
      return td::fake::detail(422, "page wajib");
    const auto page = b["page"].get<std::int64_t>();
    if (page < 1 || page > kPages) return td::fake::detail(422, "Halaman di luar 1–604");
    w->of(*user).savePosition(static_cast<int>(page));
    return td::fake::json(200, {{"ok", true}});
  });
  routes::on(fake, routes::kNgajiTarget, [w, signedOut](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    Json b = Json::parse(r.body, nullptr, false);
    if (!b.is_object() || !b.contains("kind") || !b["kind"].is_string()) return td::fake::detail(422, "kind wajib");
    Json target = {{"kind", b["kind"]}};
    for (const char* k : {"end_date", "pages_per_day", "label"})
      if (b.contains(k)) target[k] = b[k];
    w->of(*user).target = target;
    return td::fake::json(200, {{"ok", true}});
  });
  routes::on(fake, routes::kNgajiReminderGet, [w, signedOut](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    return td::fake::json(200, w->of(*user).reminder);
  });
  routes::on(fake, routes::kNgajiReminderPut, [w, signedOut](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    Json b = Json::parse(r.body, nullptr, false);
    if (!b.is_object() || !b.contains("slots") || !b["slots"].is_array()) return td::fake::detail(422, "slots wajib");
    w->of(*user).reminder = {{"enabled", b.value("enabled", false)}, {"slots", b["slots"]}};
    return td::fake::json(200, {{"ok", true}});
  });
  routes::on(fake, routes::kNgajiCelebrated, [w, signedOut](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    Json b = Json::parse(r.body, nullptr, false);
    auto& p = w->of(*user);
    if (b.is_object() && p.baruKhatam && b.value("cycle_number", std::int64_t{-1}) == *p.baruKhatam)
      p.baruKhatam.reset();
    return td::fake::json(200, {{"ok", true}});
  });

  routes::on(fake, routes::kSessions, [w, signedOut](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    Json list = Json::array();
    for (const auto& s : w->sessionsOf(*user)) list.push_back(s.recap);
    return td::fake::json(200, {{"sesi", list}});
  });
  routes::on(fake, routes::kRapor, [w, signedOut](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    std::int64_t id = -1;
    try {
      id = std::stoll(r.param("id"));
    } catch (...) {
    }
    for (const auto& s : w->sessionsOf(*user)) {
      if (s.id != id) continue;
      if (s.rapor.is_null()) break;
      return td::fake::json(200, s.rapor);
    }
    return td::fake::detail(404, "Rapor sesi ini tidak ditemukan.");
  });
}
