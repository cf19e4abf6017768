// The leaderboards of the demo world, the group rankings and every public profile.
//
// GET /leaderboard ranks 100,000 readers of each kind. "Kebaikan": the groups' members by their
// points (Yusuf Maulana first), the demo user 9th, Aisyah Putri (the third demo account) 10th, then
// generated readers from place 14. "Tartil" (by=tartil): Yusuf Maulana and Ustadz Hamid, then
// generated readers, the demo user exactly in the middle (place 50,000). The generated readers
// (ids 1,000,000 to 1,099,999) are one pool, ranked in both kinds; every fifth has a drawn photo,
// a few an empty photo text, some no level name. Each answers GET /public/users/<id>, made from the
// id when it is asked for. The whole answer of each kind is written once, on its first request, and
// kept (the accounts' rows, whose name and photo can change, are written per request).
//
// GET /groups/<id>/leaderboard: Kajian Remaja Masjid (24) has 1 ranked member (the demo user),
// Tadarus Karyawan (25) 2 (the demo user 2nd), Majelis Al-Ikhlas (23) 3 (without the demo user, who
// has not joined), Tadarus Keluarga (22) 4 (the demo user 4th) and Halaqah Subuh (21) 12 (the demo
// user 11th). A group's points are those its members earned in it.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fake_service/routes/routes.h"
#include "world.h"
#include "world_accounts.h"
#include "world_social.h"
#include "world_totals.h"

using td::fake::Json;
using td::fake::Request;

namespace {

using demo::signedOut;

namespace routes = td::fake::routes;

constexpr std::int64_t kMe = 7;
constexpr std::int64_t kBoardRows = 100'000;
constexpr std::int64_t kPoolFirst = 1'000'000;  // the generated readers' ids
constexpr std::int64_t kPool = 100'000;
constexpr std::int64_t kTartilStep = 7919;              // spreads the pool over the tartil places (prime to kPool)
constexpr std::int64_t kTartilMiddle = kBoardRows / 2;  // the demo user's tartil place

struct Level {
  std::int64_t from;
  const char* name;
};
// The Cahaya ladder by points, and the tartil ladder by words (world_profile.cpp's names).
constexpr Level kCahaya[] = {{0, "Cahaya Pertama"},         {2'000, "Cahaya Fajar"},      {8'000, "Cahaya Dhuha"},
                             {20'000, "Cahaya Siang"},      {200'000, "Cahaya Senja"},    {1'000'000, "Cahaya Purnama"},
                             {2'000'000, "Cahaya Bintang"}, {5'000'000, "Cahaya Kemilau"}};
constexpr Level kTartil[] = {{0, "Tartil Pemula"},
                             {300, "Tartil Tekun"},
                             {1'500, "Tartil Fasih"},
                             {5'000, "Tartil Mahir"}};

template <std::size_t N>
int levelOf(const Level (&ladder)[N], std::int64_t value) {
  int level = 1;
  for (std::size_t i = 0; i < N; ++i)
    if (value >= ladder[i].from) level = static_cast<int>(i) + 1;
  return level;
}

struct Reader {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> photo;
  std::int64_t ayat = 0, tugas = 0, kebaikan = 0;
  std::int64_t pages = 0;  // of a known reader: the pages read (not on a row)
  int level = 1;
  std::string levelName;
  std::int64_t khatam = 0, tartil = 0;
  int tartilLevel = 1;
  std::string tartilLevelName;
};

// A JSON text; the generated names need no escapes, so most texts are copied as they are.
void writeText(std::string& out, const std::string& text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c != '"' && c != '\\'; });
  if (!plain) {
    out += Json(text).dump();
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// The rows of both kinds as the service writes them (keys in the service's order).
void writeRow(std::string& out, const Reader& r) {
  auto key = [&](const char* k) {
    if (out.back() != '{') out += ',';
    out += '"';
    out += k;
    out += "\":";
  };
  auto numbers = [&](std::initializer_list<std::pair<const char*, std::int64_t>> fields) {
    for (const auto& [k, v] : fields) {
      key(k);
      char buf[24];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
      out.append(buf, end);
    }
  };
  auto text = [&](const char* k, const std::string* v) {
    key(k);
    if (v)
      writeText(out, *v);
    else
      out += "null";
  };
  out += '{';
  numbers({{"id", r.id}});
  text("name", &r.name);
  text("photo_url", r.photo ? &*r.photo : nullptr);
  numbers({{"ayat", r.ayat}, {"tugas", r.tugas}, {"kebaikan", r.kebaikan}, {"level", r.level}});
  text("level_name", &r.levelName);
  numbers({{"khatam", r.khatam}, {"tartil", r.tartil}, {"tartil_level", r.tartilLevel}});
  text("tartil_level_name", &r.tartilLevelName);
  out += '}';
}

// ---- The people above the generated readers ----

// Readers of the demo groups who are neither accounts nor world_profile.cpp's members.
struct Extra {
  std::int64_t id;
  const char* name;
  int avatar;  // < 0: no photo
  std::int64_t kebaikan, pages, tasks;
};
constexpr Extra kExtras[] = {
    {demo::kAisyah, "Aisyah Putri", 3, 48'900, 64, 7},  // an account: its photo is the account's
    {41, "Zainab Husna", 9, 45'250, 58, 6},
    {42, "Ahmad Fauzi", -1, 39'800, 51, 5},
    {43, "Rizky Ramadhan", 14, 36'150, 47, 4},
};
// The members of the demo groups ranked by kebaikan, with their tartil words (0: not ranked there).
struct KnownTartil {
  std::int64_t id, tartil;
};
constexpr KnownTartil kKnownIds[] = {{17, 5'840}, {13, 4'210}, {16, 0}, {19, 0},   {14, 0},
                                     {18, 0},     {11, 0},     {12, 0}, {kMe, 120}};

const Extra* extraOf(std::int64_t id) {
  for (const auto& e : kExtras)
    if (e.id == id) return &e;
  return nullptr;
}

std::optional<std::string> accountPhoto(std::int64_t id) {
  auto& accounts = demo::demoAccounts();
  auto it = accounts.find(id);
  return it == accounts.end() ? std::nullopt : it->second.photoUrl;
}

Json badge(const char* code) {
  struct B {
    const char *code, *name, *arab, *desc;
  };
  static const B kBadges[] = {
      {"first_page", "Halaman Pertama", "\u0627\u0644\u0635\u0641\u062D\u0629 \u0627\u0644\u0623\u0648\u0644\u0649",
       "Membaca halaman pertamamu di Tadarima."},
      {"juz_1", "Satu Juz", "\u062C\u064F\u0632\u0652\u0621", "Menyelesaikan bacaan sebanyak satu juz (20 halaman)."},
      {"streak_7", "Istiqamah 7 Hari", "\u0627\u0633\u062A\u0642\u0627\u0645\u0629",
       "Membaca tujuh hari berturut-turut tanpa terputus."},
  };
  for (const auto& b : kBadges)
    if (std::string(code) == b.code) return {{"code", b.code}, {"name", b.name}, {"arab", b.arab}, {"desc", b.desc}};
  return {{"code", code}, {"name", code}, {"arab", ""}, {"desc", ""}};
}

Json profileJson(std::int64_t id, const std::string& name, const std::optional<std::string>& photo,
                 std::int64_t kebaikan, std::int64_t pages, std::int64_t tasks, std::int64_t rank, Json groups) {
  const int level = levelOf(kCahaya, kebaikan);
  Json badges = Json::array({badge("first_page")});
  if (pages >= 20) badges.push_back(badge("juz_1"));
  if (tasks >= 5) badges.push_back(badge("streak_7"));
  return {{"id", id},
          {"name", name},
          {"photo_url", photo ? Json(*photo) : Json()},
          {"level", level},
          {"level_name", kCahaya[level - 1].name},
          {"level_disclaimer", "Level = ukuran usaha tilawah, bukan penilaian ketakwaan."},
          {"total_pages", pages},
          {"juz", std::min<std::int64_t>(30, pages / 20 + 1)},
          {"khatam_count", pages / 604},
          {"tasks_done", tasks},
          {"kebaikan", kebaikan},
          {"rank", rank},
          {"badges", badges},
          {"groups", std::move(groups)}};
}

// ---- The generated readers ----

std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

constexpr const char* kFirst[] = {"Ahmad",  "Muhammad", "Siti",   "Nur",    "Abdul",  "Dewi",     "Rizki",  "Fitri",
                                  "Agus",   "Putri",    "Hendra", "Intan",  "Fauzan", "Aulia",    "Bagus",  "Laila",
                                  "Yusuf",  "Salsa",    "Ilham",  "Nabila", "Arif",   "Khadijah", "Rahmat", "Zahra",
                                  "Hasan",  "Annisa",   "Dimas",  "Maryam", "Fikri",  "Hana",     "Iqbal",  "Rina",
                                  "Taufik", "Syifa",    "Wahyu",  "Aisyah", "Bayu",   "Farah",    "Imam",   "Kartika",
                                  "Lukman", "Mega",     "Naufal", "Rahma",  "Sultan", "Tiara",    "Umar",   "Wulan",
                                  "Zaki",   "Yasmin",   "Hamzah", "Salma",  "Irfan",  "Amira",    "Galih",  "Nadia",
                                  "Reza",   "Sarah",    "Faisal", "Ratna"};
constexpr const char* kLast[] = {"Pratama",   "Hidayat",     "Saputra",  "Rahmawati", "Nugroho", "Lestari",
                                 "Kurniawan", "Wulandari",   "Santoso",  "Maulana",   "Permata", "Firmansyah",
                                 "Anggraini", "Setiawan",    "Ramadhan", "Safitri",   "Hakim",   "Azizah",
                                 "Syahputra", "Khairunnisa", "Wibowo",   "Fadilah",   "Siregar", "Nasution",
                                 "Harahap",   "Lubis",       "Daulay",   "Sinaga",    "Hutapea", "Tanjung",
                                 "Rangkuti",  "Munthe",      "Fathoni",  "Husna",     "Amalia",  "Fauzi",
                                 "Rosyid",    "Zulkarnain",  "Basri",    "Ismail",    "Hamdani", "Arifin",
                                 "Baihaqi",   "Syarifah",    "Mahmud",   "Subagyo",   "Purnomo", "Utami",
                                 "Yulianti",  "Irawan",      "Sulistyo", "Wijaya",    "Halim",   "Gunawan"};

std::string generatedName(std::uint64_t h) {
  std::string name = kFirst[h % std::size(kFirst)];
  switch ((h >> 12) % 16) {
    case 0: return name;  // one word, as many Indonesians are named
    case 1:               // a long name, cut on the screen
      return name + " " + kFirst[(h >> 20) % std::size(kFirst)] + " " + kLast[(h >> 28) % std::size(kLast)] + " Al-" +
             kLast[(h >> 36) % std::size(kLast)];
    default: return name + " " + kLast[(h >> 20) % std::size(kLast)];
  }
}

struct Boards {
  std::string base;  // the demo's own address, for the photos
  std::shared_ptr<demo::Totals> totals;
  std::vector<Reader> known;  // the readers ranked by name, as they stood at the start, by kebaikan
  std::int64_t tartilInverse = 0;

  // One kind's rows. The accounts' rows move with what their readers read (and show their current
  // name and photo), so they are placed on every request among the rows that never move, whose
  // answer text is written once, on the kind's first request, and kept.
  struct Kind {
    std::vector<std::int64_t> accounts;   // the known readers whose rows move
    std::vector<std::size_t> fixedKnown;  // the known readers' rows that never move, in order (in `known`)
    std::string text;                     // the rows that never move, each followed by ','
    std::vector<std::size_t> offsets;     // of each such row in `text`, and the end of `text`
    // Every place but the accounts' holds a row that never moves.
    std::int64_t fixedCount() const { return kBoardRows - static_cast<std::int64_t>(accounts.size()); }
  };
  Kind kinds[2];  // "Kebaikan", "Tartil"

  // Kebaikan of the generated readers: falling from just under the last known reader to 1.
  std::int64_t kebaikanAt(std::int64_t place) const {
    const double top = static_cast<double>(std::min<std::int64_t>(known.back().kebaikan - 1, 36'000));
    const double span = static_cast<double>(kBoardRows - static_cast<std::int64_t>(known.size()));
    const double x = std::clamp(static_cast<double>(kBoardRows - place + 1) / span, 0.0, 1.0);
    return 1 + static_cast<std::int64_t>((top - 1) * x * x * x);
  }
  // Tartil words by place: from just under the known readers down to the demo user's 120 in the
  // middle, then on to 1.
  static std::int64_t tartilAt(std::int64_t place) {
    if (place < kTartilMiddle) return 120 + (kTartilMiddle - place) * 4'000 / (kTartilMiddle - 2);
    return std::max<std::int64_t>(1, 120 * (kBoardRows + 1 - place) / (kTartilMiddle + 1));
  }
  // Tartil places 3.. (the middle one being the demo user's at the start) hold the pool in a spread
  // order.
  static constexpr std::int64_t kTartilKnown = 2;
  static std::int64_t tartilPlaceOfSlot(std::int64_t slot) {
    const std::int64_t place = slot + kTartilKnown + 1;
    return place < kTartilMiddle ? place : place + 1;
  }
  static constexpr std::int64_t kTartilSlots = kBoardRows - kTartilKnown - 1;

  Reader generated(std::int64_t g) const {
    const std::uint64_t h = mix(static_cast<std::uint64_t>(g));
    Reader r;
    r.id = kPoolFirst + g;
    r.name = generatedName(h);
    if (h % 5 == 0)
      r.photo = demo::avatarUrl(base, static_cast<int>((h >> 40) % 1000));
    else if (h % 97 == 1)
      r.photo = "";
    r.kebaikan = kebaikanAt(static_cast<std::int64_t>(known.size()) + 1 + g);
    r.ayat = std::max<std::int64_t>(1, r.kebaikan / 450);
    r.tugas = static_cast<std::int64_t>((h >> 8) % 25);
    r.level = levelOf(kCahaya, r.kebaikan);
    if ((h >> 16) % 11 != 0) r.levelName = kCahaya[r.level - 1].name;
    const std::int64_t slot = g * tartilInverse % kPool;
    r.tartil = slot < kTartilSlots ? tartilAt(tartilPlaceOfSlot(slot)) : 0;
    r.tartilLevel = levelOf(kTartil, r.tartil);
    if ((h >> 24) % 9 != 0) r.tartilLevelName = kTartil[r.tartilLevel - 1].name;
    return r;
  }

  const Reader* knownReader(std::int64_t id) const {
    for (const auto& r : known)
      if (r.id == id) return &r;
    return nullptr;
  }

  // A known reader as now: the demo's accounts show their current name and photo, and what every
  // reader read while the service runs adds to their totals.
  Reader now(Reader r) const {
    auto& accounts = demo::demoAccounts();
    if (auto it = accounts.find(r.id); it != accounts.end()) {
      r.name = it->second.name;
      r.photo = it->second.photoUrl;
    }
    const demo::ReadTotals since = totals->of(r.id);
    r.ayat += since.ayat;
    r.tugas += since.tugas;
    r.kebaikan += since.kebaikan();
    if (r.tartil > 0 || since.tartil > 0) {
      r.tartil += since.tartil;
      r.tartilLevel = levelOf(kTartil, r.tartil);
      r.tartilLevelName = kTartil[r.tartilLevel - 1].name;
    }
    return r;
  }

  // The value a kind ranks by, and the reader, of its i-th row that never moves.
  std::int64_t fixedValue(bool tartil, std::int64_t i) const {
    const Kind& k = kinds[tartil ? 1 : 0];
    const auto named = static_cast<std::int64_t>(k.fixedKnown.size());
    if (i < named) {
      const Reader& r = known[k.fixedKnown[static_cast<std::size_t>(i)]];
      return tartil ? r.tartil : r.kebaikan;
    }
    if (tartil) return tartilAt(tartilPlaceOfSlot(i - named));
    return kebaikanAt(static_cast<std::int64_t>(known.size()) + 1 + i - named);
  }
  Reader fixedReader(bool tartil, std::int64_t i) const {
    const Kind& k = kinds[tartil ? 1 : 0];
    const auto named = static_cast<std::int64_t>(k.fixedKnown.size());
    if (i < named) return known[k.fixedKnown[static_cast<std::size_t>(i)]];
    return generated(tartil ? (i - named) * kTartilStep % kPool : i - named);
  }

  // The accounts' rows of a kind as they are now, each before the row that never moves at `before`:
  // below every such row of an equal or higher value. In their order on the board.
  struct Placed {
    std::int64_t before;
    Reader reader;
  };
  std::vector<Placed> placed(bool tartil) const {
    const Kind& k = kinds[tartil ? 1 : 0];
    std::vector<Placed> out;
    for (auto id : k.accounts) {
      Reader r = now(*knownReader(id));
      const std::int64_t value = tartil ? r.tartil : r.kebaikan;
      // The values of the rows that never move fall with their place.
      std::int64_t lo = 0, hi = k.fixedCount();
      while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (fixedValue(tartil, mid) >= value)
          lo = mid + 1;
        else
          hi = mid;
      }
      out.push_back({lo, std::move(r)});
    }
    std::sort(out.begin(), out.end(), [tartil](const Placed& a, const Placed& b) {
      const auto va = tartil ? a.reader.tartil : a.reader.kebaikan, vb = tartil ? b.reader.tartil : b.reader.kebaikan;
      return std::tuple(a.before, -va, a.reader.id) < std::tuple(b.before, -vb, b.reader.id);
    });
    return out;
  }

  void write(bool tartil) {
    Kind& k = kinds[tartil ? 1 : 0];
    if (!k.offsets.empty()) return;
    k.text.reserve(std::size_t(22) << 20);
    k.offsets.reserve(static_cast<std::size_t>(k.fixedCount()) + 1);
    for (std::int64_t i = 0; i < k.fixedCount(); ++i) {
      k.offsets.push_back(k.text.size());
      writeRow(k.text, fixedReader(tartil, i));
      k.text += ',';
    }
    k.offsets.push_back(k.text.size());
  }

  // The answer for the first `limit` rows.
  std::string body(bool tartil, std::int64_t limit) {
    write(tartil);
    const Kind& k = kinds[tartil ? 1 : 0];
    const std::int64_t rows = std::clamp<std::int64_t>(limit, 0, kBoardRows);
    std::string out;
    out.reserve(rows == kBoardRows ? k.text.size() + 4096 : static_cast<std::size_t>(rows) * 256 + 64);
    out = "{\"peringkat\":[";
    std::int64_t shown = 0, next = 0;
    auto fixedUpTo = [&](std::int64_t end) {
      const std::int64_t n = std::min(end - next, rows - shown);
      const auto from = k.offsets[static_cast<std::size_t>(next)];
      out.append(k.text, from, k.offsets[static_cast<std::size_t>(next + n)] - from);
      next += n;
      shown += n;
    };
    for (const auto& p : placed(tartil)) {
      fixedUpTo(p.before);
      if (shown == rows) break;
      writeRow(out, p.reader);
      out += ',';
      ++shown;
    }
    fixedUpTo(k.fixedCount());
    if (out.back() == ',') out.pop_back();
    out += "]}";
    return out;
  }

  std::int64_t kebaikanPlace(std::int64_t id) const {
    const auto moving = placed(false);
    for (std::size_t j = 0; j < moving.size(); ++j)
      if (moving[j].reader.id == id) return moving[j].before + static_cast<std::int64_t>(j) + 1;
    const Kind& k = kinds[0];
    std::int64_t i = -1;
    for (std::size_t n = 0; n < k.fixedKnown.size(); ++n)
      if (known[k.fixedKnown[n]].id == id) i = static_cast<std::int64_t>(n);
    const auto generatedRows = k.fixedCount() - static_cast<std::int64_t>(k.fixedKnown.size());
    if (i < 0 && id >= kPoolFirst && id < kPoolFirst + generatedRows)
      i = static_cast<std::int64_t>(k.fixedKnown.size()) + id - kPoolFirst;
    if (i < 0) return 0;
    const auto above = std::count_if(moving.begin(), moving.end(), [i](const Placed& p) { return p.before <= i; });
    return i + 1 + above;
  }
};

std::int64_t inverseMod(std::int64_t a, std::int64_t m) {
  std::int64_t t = 0, newT = 1, r = m, newR = a;
  while (newR != 0) {
    const std::int64_t q = r / newR;
    t = std::exchange(newT, t - q * newT);
    r = std::exchange(newR, r - q * newR);
  }
  return t < 0 ? t + m : t;
}

Boards makeBoards(const std::string& base, std::shared_ptr<demo::Totals> totals) {
  Boards b;
  b.base = base;
  b.totals = std::move(totals);
  b.tartilInverse = inverseMod(kTartilStep, kPool);
  for (const auto& [id, tartil] : kKnownIds) {
    const auto p = demo::memberProfile(id, base);
    if (!p) continue;
    Reader r;
    r.id = id;
    r.name = p->value("name", "");
    if (p->contains("photo_url") && (*p)["photo_url"].is_string()) r.photo = (*p)["photo_url"].get<std::string>();
    r.kebaikan = p->value("kebaikan", std::int64_t{0});
    r.ayat = std::max<std::int64_t>(1, r.kebaikan / 450);
    r.pages = p->value("total_pages", std::int64_t{0});
    r.tugas = p->value("tasks_done", std::int64_t{0});
    r.level = p->value("level", 1);
    r.levelName = p->value("level_name", "");
    r.khatam = p->value("khatam_count", std::int64_t{0});
    r.tartil = tartil;
    r.tartilLevel = levelOf(kTartil, tartil);
    r.tartilLevelName = kTartil[r.tartilLevel - 1].name;
    b.known.push_back(r);
  }
  for (const auto& e : kExtras) {
    Reader r;
    r.id = e.id;
    r.name = e.name;
    if (e.avatar >= 0) r.photo = demo::avatarUrl(base, e.avatar);
    r.kebaikan = e.kebaikan;
    r.ayat = e.kebaikan / 450;
    r.pages = e.pages;
    r.tugas = e.tasks;
    r.level = levelOf(kCahaya, e.kebaikan);
    r.levelName = kCahaya[r.level - 1].name;
    b.known.push_back(r);
  }
  std::sort(b.known.begin(), b.known.end(), [](const Reader& x, const Reader& y) {
    return std::pair(x.kebaikan, -x.id) > std::pair(y.kebaikan, -y.id);
  });
  // "Kebaikan": the known readers, the accounts among them placed by what they read, then the
  // generated readers.
  auto& kebaikan = b.kinds[0];
  for (std::size_t i = 0; i < b.known.size(); ++i) {
    if (demo::demoAccounts().count(b.known[i].id))
      kebaikan.accounts.push_back(b.known[i].id);
    else
      kebaikan.fixedKnown.push_back(i);
  }
  // "Tartil": two known readers, then the generated ones, the demo user among them (in the middle
  // at the start).
  std::vector<std::size_t> tartil;
  for (std::size_t i = 0; i < b.known.size(); ++i)
    if (b.known[i].tartil > 0 && b.known[i].id != kMe) tartil.push_back(i);
  std::sort(tartil.begin(), tartil.end(), [&b](std::size_t x, std::size_t y) {
    return std::pair(b.known[x].tartil, -b.known[x].id) > std::pair(b.known[y].tartil, -b.known[y].id);
  });
  tartil.resize(Boards::kTartilKnown);  // the places the generated readers leave free
  b.kinds[1].fixedKnown = tartil;
  b.kinds[1].accounts = {kMe};
  return b;
}

// ---- Group rankings ----

struct GroupRow {
  std::int64_t id, kebaikan, tugas, khatam;
};
struct GroupRanking {
  std::int64_t group;
  std::vector<GroupRow> rows;  // in the service's order
};
const std::vector<GroupRanking>& groupRankings() {
  static const std::vector<GroupRanking> list = {
      {21,
       {{13, 412'500, 21, 2},
        {16, 233'040, 14, 2},
        {11, 151'200, 9, 1},
        {17, 128'900, 8, 1},
        {18, 66'300, 6, 1},
        {12, 48'700, 5, 0},
        {demo::kAisyah, 41'350, 6, 0},
        {41, 37'800, 5, 0},
        {42, 33'450, 4, 0},
        {43, 30'900, 4, 0},
        {kMe, 28'650, 3, 0},
        {15, 0, 0, 0}}},
      {22, {{14, 52'300, 7, 0}, {19, 31'850, 5, 0}, {18, 18'450, 3, 0}, {kMe, 9'120, 2, 0}}},
      {23, {{19, 88'200, 11, 1}, {16, 64'500, 8, 1}, {13, 1'234, 1, 0}}},
      {24, {{kMe, 2'450, 1, 0}}},
      {25, {{14, 12'600, 2, 0}, {kMe, 4'380, 1, 0}}},
  };
  return list;
}

std::shared_ptr<Boards>& boards() {
  static std::shared_ptr<Boards> current;
  return current;
}

}  // namespace

std::optional<demo::Someone> demo::someone(std::int64_t id) {
  auto& accounts = demoAccounts();
  if (auto it = accounts.find(id); it != accounts.end()) return Someone{id, it->second.name, it->second.photoUrl};
  const auto& known = boards();
  if (auto p = memberProfile(id, known ? known->base : std::string())) {
    Someone s{id, p->value("name", ""), std::nullopt};
    if ((*p)["photo_url"].is_string()) s.photoUrl = (*p)["photo_url"].get<std::string>();
    return s;
  }
  const auto& b = boards();
  if (!b) return std::nullopt;
  if (const Reader* r = b->knownReader(id)) return Someone{id, r->name, r->photo};
  if (id >= kPoolFirst && id < kPoolFirst + kPool) {
    const Reader r = b->generated(id - kPoolFirst);
    return Someone{id, r.name, r.photo};
  }
  return std::nullopt;
}

std::int64_t demo::kebaikanPlace(std::int64_t id) {
  const auto& b = boards();
  return b ? b->kebaikanPlace(id) : 0;
}

std::optional<demo::Standing> demo::standingAtStart(std::int64_t id) {
  const auto& b = boards();
  const Reader* r = b ? b->knownReader(id) : nullptr;
  if (!r) return std::nullopt;
  return Standing{r->ayat, r->pages, r->tugas, r->kebaikan, r->khatam};
}

DEMO_WORLD_PART(ranking, 55) {
  auto& fake = world.fake;
  // The third account, before the boards read it.
  auto& accounts = demo::demoAccounts();
  accounts[demo::kAisyah] = {demo::kAisyah,
                             "Aisyah Putri",
                             "aisyah@tadarima.id",
                             "+6281300000033",
                             "tadarima123",
                             false,
                             demo::avatarUrl(fake.baseUrl(), 3)};
  // Signed in from the start, as the demo account is, so that a restarted service keeps its session.
  demo::addSession("demo-token-" + std::to_string(demo::kAisyah), demo::kAisyah);
  auto b = std::make_shared<Boards>(makeBoards(fake.baseUrl(), world.shared<demo::Totals>()));
  boards() = b;
  world.own<std::shared_ptr<Boards>>(b);

  routes::on(fake, routes::kLeaderboard, [b](const Request& r) {
    if (!demo::sessionUser(r)) return signedOut();
    b->totals->follow();
    const std::string by = r.queryParam("by").value_or("kebaikan");
    if (by != "kebaikan" && by != "tartil") return td::fake::detail(422, "by harus kebaikan atau tartil");
    const int limit = demo::queryInt(r, "limit", 100);
    if (limit < 1) return td::fake::detail(422, "limit harus 1 sampai 100000");
    return td::fake::text(200, b->body(by == "tartil", limit), "application/json");
  });

  // A group's rows add what each member read in its tasks, and are ranked again by it.
  routes::on(fake, routes::kGroupLeaderboard, [b](const Request& r) {
    if (!demo::sessionUser(r)) return signedOut();
    b->totals->follow();
    const std::int64_t group = demo::idOf(r, "id");
    for (const auto& ranking : groupRankings()) {
      if (ranking.group != group) continue;
      std::vector<std::pair<std::int64_t, Json>> rows;
      for (const auto& row : ranking.rows) {
        const Reader* known = b->knownReader(row.id);
        const std::optional<Reader> who = known ? std::optional(b->now(*known)) : std::nullopt;
        const auto person = demo::someone(row.id);
        const std::string name = person ? person->name : "";
        const demo::ReadTotals here = b->totals->in(group, row.id);
        const std::int64_t kebaikan = row.kebaikan + here.kebaikan();
        rows.emplace_back(kebaikan, routes::leaderRow(row.id, name, row.kebaikan / 450 + here.ayat,
                                                      {{"photo_url",
                                                        person && person->photoUrl ? Json(*person->photoUrl) : Json()},
                                                       {"tugas", row.tugas + here.tugas},
                                                       {"kebaikan", kebaikan},
                                                       {"level", who ? who->level : 1},
                                                       {"level_name", who ? who->levelName : ""},
                                                       {"khatam", row.khatam},
                                                       {"tartil", who ? who->tartil : 0},
                                                       {"tartil_level", who ? who->tartilLevel : 1},
                                                       {"tartil_level_name", who ? who->tartilLevelName : ""}}));
      }
      // Ties keep the service's order (the index as tie-break: libstdc++'s stable_sort uses a buffer
      // deprecated under clang).
      std::vector<std::size_t> order(rows.size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [&rows](std::size_t x, std::size_t y) {
        return std::pair(-rows[x].first, x) < std::pair(-rows[y].first, y);
      });
      Json list = Json::array();
      for (auto i : order) list.push_back(std::move(rows[i].second));
      return td::fake::json(200, {{"peringkat", list}});
    }
    return td::fake::detail(404, "Grup tidak ditemukan");
  });

  // A profile adds what its reader read while the service runs, as the reader's rows do.
  routes::on(fake, routes::kPublicUser, [b](const Request& r) {
    if (!demo::sessionUser(r)) return signedOut();
    b->totals->follow();
    const std::int64_t id = demo::idOf(r, "id");
    const std::int64_t rank = b->kebaikanPlace(id);
    const demo::ReadTotals since = b->totals->of(id);
    if (auto p = demo::memberProfile(id, b->base)) {
      if (rank > 0) (*p)["rank"] = rank;
      for (const auto& [key, add] :
           {std::pair{"kebaikan", since.kebaikan()}, {"total_pages", since.halaman}, {"tasks_done", since.tugas}})
        (*p)[key] = p->value(key, std::int64_t{0}) + add;
      return td::fake::json(200, *p);
    }
    if (const Extra* e = extraOf(id)) {
      const auto photo = demo::demoAccounts().count(id) ? accountPhoto(id)
                         : e->avatar >= 0               ? std::optional(demo::avatarUrl(b->base, e->avatar))
                                                        : std::nullopt;
      const auto person = demo::someone(id);
      return td::fake::json(200, profileJson(id, person ? person->name : e->name, photo, e->kebaikan + since.kebaikan(),
                                             e->pages + since.halaman, e->tasks + since.tugas, rank,
                                             Json::array({{{"id", 21}, {"name", "Halaqah Subuh"}}})));
    }
    if (id >= kPoolFirst && id < kPoolFirst + kPool) {
      const Reader g = b->generated(id - kPoolFirst);
      return td::fake::json(200, profileJson(id, g.name, g.photo, g.kebaikan, std::max<std::int64_t>(1, g.ayat / 15),
                                             g.tugas, rank, Json::array()));
    }
    return td::fake::detail(404, "Pengguna tidak ditemukan");
  });
}
