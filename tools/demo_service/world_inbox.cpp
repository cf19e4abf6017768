// The notification inbox and the notification preferences of every account.
//
// The demo account's inbox holds 63 notifications over the last 30 days, newest first, in pages
// of "limit" (30 by the app) older than "before_id": every type the app knows (broadcast,
// daily_reminder, due_soon, task_added, task_claimed, task_kicked, koordinator_invited,
// khatam_milestone, khatam_closed, rank_up, wall_post, wall_comment, wall_like, dm), one of a type it
// does not know and one without a type; some without a title, a body, a link or a time, one with an
// empty link; links to tasks (/t/2101, /t/2102, /t/2103 and /t/9999, a task that no longer
// exists), to groups (/g/21, /g/22), to an https page and to a mailto address. The newest seven are
// unread; "read" marks everything read and the unread count follows; a new direct message adds an
// unread "dm" entry. The other accounts start with a short inbox of their own.
//
// Preferences: eight types, stored per account while the service runs. "rank_up" has no label and
// "koordinator_invited" no channels; a change of "broadcast" (announcements) is always refused with
// 403 and a detail.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_service/routes/routes.h"
#include "world.h"
#include "world_social.h"

using td::fake::Json;
using td::fake::Request;

namespace {

using demo::signedOut;

namespace routes = td::fake::routes;

constexpr std::int64_t kMe = 7;
constexpr int kMaxPage = 100;
constexpr std::size_t kMaxEntries = 1000;  // per user; the oldest go first
constexpr const char* kRefusedType = "broadcast";

struct Entry {
  const char* type;
  const char* label;
  const char* title;  // nullptr: none
  const char* body;   // nullptr: none
  const char* url;    // nullptr: none
  long minutesAgo;    // < 0: no time
};

// The demo account's inbox, newest first.
const std::vector<Entry>& demoEntries() {
  static const std::vector<Entry> list = [] {
    std::vector<Entry> e = {
        {"dm", "Pesan", "Pesan baru dari Aisyah Putri", "Jangan lupa bagian Al-Baqarah 1–5", nullptr, 119},
        {"rank_up", "Peringkat", "Peringkatmu naik", "Kamu sekarang di peringkat 9 Kebaikan.", nullptr, 12},
        {"task_claimed", "Tugas", "Siti Aminah ikut membaca", "Halaman 1 di Halaqah Subuh.", "/t/2101", 95},
        {"wall_like", "Suka", nullptr, "Nur Azizah menyukai kirimanmu di Halaqah Subuh.", "/g/21", 170},
        {"due_soon", "Tenggat", "Tenggat besok", "Al-Baqarah 1–5 harus selesai besok.", "/t/2102", 300},
        {"broadcast", "Pengumuman", "Tadarus Ramadan bersama",
         "Ikuti program khatam bersama selama Ramadan. Baca selengkapnya di situs kami.", "https://tadarima.id/ramadan",
         60 * 26},
        {"koordinator_invited", "Koordinator", "Kamu diangkat menjadi koordinator",
         "Ustadz Hamid mengangkatmu menjadi koordinator Halaqah Subuh.", "/g/21", 60 * 28},
        {"wall_post", "Kiriman", "Kiriman baru di Tadarus Keluarga", "Ibu Rahma: Alhamdulillah sudah 109 halaman!",
         "/g/22", 60 * 30},
        {"wall_comment", "Komentar", "Komentar baru", "Fajar Nugroho: Aamiin, semoga istiqamah.", "/g/22", 60 * 31},
        {"khatam_milestone", "Khatam", "Halaqah Subuh sudah 60%", "Tinggal 226 halaman lagi menuju khatam ke-3.",
         "/g/21", 60 * 50},
        {"survey", "Survei", "Bagaimana pengalamanmu?", "Isi survei singkat tentang Tadarima.",
         "https://tadarima.id/survei", 60 * 53},
        {"task_kicked", "Tugas", "Bacaanmu dilepas dari tugas",
         "Koordinator melepas halaman 604 darimu di Halaqah Subuh.", "/t/2103", 60 * 74},
        {"task_added", "Tugas", "Tugas baru untukmu", "Al-Baqarah 1–5 di Halaqah Subuh menunggu dibaca.", "/t/2102",
         60 * 76},
        {"broadcast", "Pengumuman", "Ada pertanyaan?", "Tulis saja ke tim Tadarima.", "mailto:halo@tadarima.id",
         60 * 98},
        {"task_added", "Tugas", "Tugas baru", "Tugas ini sudah dihapus koordinator.", "/t/9999", 60 * 120},
        {"khatam_closed", "Khatam", "Khatam ke-2 Halaqah Subuh", "Alhamdulillah, halaqah menyelesaikan khatam ke-2.",
         "/g/21", 60 * 144},
        {"wall_like", "Suka", nullptr, "Pak Hasan menyukai kirimanmu.", nullptr, 60 * 150},
        {"rank_up", "", "Naik level: Cahaya Fajar", nullptr, nullptr, 60 * 170},
        {"task_claimed", "Tugas", "Dewi Lestari ikut membaca", "Halaman 2 di Tadarus Keluarga.", "", 60 * 190},
    };
    // A daily reminder every morning, a due date now and then.
    for (int day = 1; day <= 30; ++day) {
      const long at = 60L * 24 * day + 60L * 3;
      if (day % 3 == 0)
        e.push_back(
            {"daily_reminder", "Pengingat", nullptr, "Waktunya tadarus: target hari ini 2 halaman.", nullptr, at});
      else
        e.push_back({"daily_reminder", "Pengingat", "Waktunya tadarus", "Target hari ini 2 halaman.", "/g/21", at});
      if (day % 3 == 1)
        e.push_back({"due_soon", "Tenggat", "Tenggat 3 hari lagi", "Selesaikan bacaanmu di Tadarus Keluarga.",
                     "/t/2201", at + 60 * 5});
      if (day % 9 == 4)
        e.push_back({"dm", "Pesan", "Pesan baru dari Nur Azizah", "Kak, target khatam Ramadan kita berapa juz sehari?",
                     nullptr, at + 60 * 7});
    }
    // Newest first; no two entries share a time.
    std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.minutesAgo < b.minutesAgo; });
    // The first ever: no type, no label, no time.
    e.push_back({"", "", "Selamat datang di Tadarima", "Mulai membaca halaman pertamamu hari ini.", nullptr, -1});
    return e;
  }();
  return list;
}

const std::vector<Entry>& otherEntries() {
  static const std::vector<Entry> list = {
      {"task_added", "Tugas", "Tugas baru untukmu", "Al-Fatihah di Halaqah Subuh menunggu dibaca.", "/t/2101", 40},
      {"daily_reminder", "Pengingat", "Waktunya tadarus", "Target hari ini 2 halaman.", nullptr, 60 * 20},
      {"khatam_closed", "Khatam", "Khatam ke-2 Halaqah Subuh", "Alhamdulillah, halaqah menyelesaikan khatam ke-2.",
       "/g/21", 60 * 24 * 3},
      {"broadcast", "Pengumuman", "Selamat datang di Tadarima", nullptr, "https://tadarima.id", 60 * 24 * 9},
  };
  return list;
}

Json entryJson(const Entry& e, std::time_t start) {
  Json j = {{"type", e.type}, {"label", e.label}};
  if (e.title) j["title"] = e.title;
  if (e.body) j["body"] = e.body;
  if (e.url) j["url"] = e.url;
  if (e.minutesAgo >= 0) j["created_at"] = demo::isoTime(start - e.minutesAgo * 60);
  return j;
}

// The preferences of one account, in the service's order.
Json defaultPrefs() {
  auto pref = [](const char* type, const char* label, bool push, bool whatsapp, bool email) {
    Json p = {{"type", type}};
    if (label) p["label"] = label;
    p["channels"] = {{"push", push}, {"whatsapp", whatsapp}, {"email", email}};
    return p;
  };
  Json types = Json::array({
      pref("task_added", "Tugas baru", true, false, false),
      pref("due_soon", "Tenggat tugas", true, true, false),
      pref("daily_reminder", "Pengingat harian", true, false, false),
      pref("khatam_closed", "Khatam grup", true, false, true),
      pref("dm", "Pesan langsung", true, false, false),
      pref("broadcast", "Pengumuman", true, true, true),
      pref("rank_up", nullptr, false, false, false),
  });
  types.push_back({{"type", "koordinator_invited"}, {"label", "Undangan koordinator"}});
  return types;
}

std::optional<std::int64_t> idText(const std::string& text) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoll(text);
}

}  // namespace

demo::Inboxes::Inbox& demo::Inboxes::of(std::int64_t user) {
  auto [it, made] = byUser.try_emplace(user);
  if (!made) return it->second;
  if (!start) start = std::time(nullptr);
  const auto& entries = user == kMe ? demoEntries() : otherEntries();
  // Oldest first, so that the newest has the highest id.
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    Json j = entryJson(*e, start);
    j = routes::merged({{"id", nextId++}}, j);
    it->second.items.push_back(std::move(j));
  }
  // Everything but the newest few read.
  const std::size_t unread = user == kMe ? 7 : 2;
  const auto& items = it->second.items;
  it->second.readUpTo = items.size() > unread ? items[items.size() - unread - 1].at("id").get<std::int64_t>() : 0;
  return it->second;
}

std::int64_t demo::Inboxes::add(std::int64_t user, Json entry) {
  Inbox& inbox = of(user);
  const std::int64_t id = nextId++;
  inbox.items.push_back(routes::merged({{"id", id}}, entry));
  if (inbox.items.size() > kMaxEntries) inbox.items.erase(inbox.items.begin());
  return id;
}

DEMO_WORLD_PART(inbox, 56) {
  auto& fake = world.fake;
  auto inboxes = world.shared<demo::Inboxes>();
  inboxes->start = std::time(nullptr);
  auto prefs = std::make_shared<std::map<std::int64_t, Json>>();
  world.own<std::shared_ptr<std::map<std::int64_t, Json>>>(prefs);

  routes::on(fake, routes::kNotifications, [inboxes](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    const int limit = demo::queryInt(r, "limit", 30);
    if (limit < 1 || limit > kMaxPage) return td::fake::detail(422, "limit harus 1 sampai 100");
    std::optional<std::int64_t> before;
    if (auto b = r.queryParam("before_id")) {
      before = idText(*b);
      if (!before) return td::fake::detail(422, "before_id harus berupa angka");
    }
    const auto& items = inboxes->of(*user).items;
    Json page = Json::array();
    auto it = items.rbegin();
    for (; it != items.rend() && static_cast<int>(page.size()) < limit; ++it)
      if (!before || it->at("id").get<std::int64_t>() < *before) page.push_back(*it);
    // An older page exists when an entry older than the last one given is left.
    Json next = nullptr;
    for (; it != items.rend(); ++it)
      if (!before || it->at("id").get<std::int64_t>() < *before) {
        next = page.back().at("id");
        break;
      }
    return td::fake::json(200, {{"items", page}, {"next_before_id", next}});
  });
  routes::on(fake, routes::kNotificationsRead, [inboxes](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    auto& inbox = inboxes->of(*user);
    if (!inbox.items.empty()) inbox.readUpTo = inbox.items.back().at("id").get<std::int64_t>();
    return td::fake::json(200, {{"ok", true}});
  });
  routes::on(fake, routes::kUnreadCount, [inboxes](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    const auto& inbox = inboxes->of(*user);
    const auto count = std::count_if(inbox.items.begin(), inbox.items.end(),
                                     [&](const Json& n) { return n.at("id").get<std::int64_t>() > inbox.readUpTo; });
    return td::fake::json(200, {{"count", count}});
  });

  auto prefsOf = [prefs](std::int64_t user) -> Json& {
    auto [it, made] = prefs->try_emplace(user);
    if (made) it->second = defaultPrefs();
    return it->second;
  };
  routes::on(fake, routes::kNotifPrefsGet, [prefsOf](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    return td::fake::json(200, {{"types", prefsOf(*user)}});
  });
  routes::on(fake, routes::kNotifPrefsPut, [prefsOf](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    Json b = Json::parse(r.body, nullptr, false);
    if (!b.is_object() || !b.contains("notif_type") || !b["notif_type"].is_string() || !b.contains("channel") ||
        !b["channel"].is_string() || !b.contains("enabled") || !b["enabled"].is_boolean())
      return td::fake::detail(422, "notif_type, channel dan enabled wajib");
    const std::string type = b["notif_type"], channel = b["channel"];
    if (channel != "push" && channel != "whatsapp" && channel != "email")
      return td::fake::detail(422, "channel harus push, whatsapp atau email");
    for (auto& pref : prefsOf(*user)) {
      if (pref.at("type") != type) continue;
      if (type == kRefusedType) return td::fake::detail(403, "Pengumuman dari pengelola selalu dikirim.");
      if (!pref.contains("channels")) pref["channels"] = {{"push", false}, {"whatsapp", false}, {"email", false}};
      pref["channels"][channel] = b["enabled"];
      return td::fake::json(200, {{"ok", true}});
    }
    return td::fake::detail(404, "Jenis notifikasi tidak dikenal");
  });
}
