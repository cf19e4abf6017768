// The demo world's profile screens: more accounts for the states of the profile screen, the photo
// stored and served back, the WhatsApp number changed with a code, account deletion, the level
// ladders and badges, and the public profiles of the other members. Installed after the accounts.
//
//   laila@tadarima.id / tadarima123   no WhatsApp number: its claim on an older account waits
//   WhatsApp 0813-0000-0031 (123456)  "Hana Safitri": an e-mail address but no password
//   WhatsApp 0813-0000-0032 (123456)  "Bayu Pratama": no e-mail address; the top of both ladders
//
// Every account signs in by its WhatsApp number with the code 123456 (unless --wa-off). A new photo
// is kept in memory and served under /media/photos/ at a new address per upload; the demo account
// itself cannot be deleted (403), the others can. The members' public profiles are served by
// world_ranking.cpp through memberProfile().
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_service/routes/routes.h"
#include "world.h"
#include "world_accounts.h"
#include "world_photos.h"
#include "world_social.h"

using td::fake::Json;
using td::fake::Request;

namespace {

using demo::body;
using demo::ok;
using demo::signedOut;
using demo::text;

namespace routes = td::fake::routes;

// Shared by WhatsApp sign-in and the number change; the request handlers print it to stderr and
// the verify handlers compare with it.
constexpr const char* kCode = "123456";
constexpr std::int64_t kDemoUser = 7;
// Must stay equal to the id of the matching account installed below, since achievementsOf picks
// its figures by id alone.
constexpr std::int64_t kTopUser = 32;

// Brings phone numbers to one form for comparison: everything but digits is dropped and a leading
// 0 becomes 62. "0813-0000-0031" and "+6281300000031" both give "6281300000031". Text without
// digits gives an empty string.
std::string digits(const std::string& text) {
  std::string d;
  for (char c : text)
    if (c >= '0' && c <= '9') d += c;
  if (!d.empty() && d[0] == '0') d = "62" + d.substr(1);
  return d;
}

// Gives the account behind the request's session, or null when there is no session or its account
// has been deleted. The pointer leads into the shared accounts, so changes through it last, and it
// must not be used after that account is erased.
demo::DemoAccount* signedIn(const Request& r) {
  auto id = demo::sessionUser(r);
  if (!id) return nullptr;
  auto& accounts = demo::demoAccounts();
  auto it = accounts.find(*id);
  return it == accounts.end() ? nullptr : &it->second;
}

// Scans the accounts and compares normalised numbers, so the stored spelling doesn't matter.
// Accounts without a number are skipped, and null means that no account matched.
demo::DemoAccount* byPhone(const std::string& phone) {
  for (auto& [id, a] : demo::demoAccounts())
    if (a.phone && digits(*a.phone) == digits(phone)) return &a;
  return nullptr;
}

// The token depends only on the id, so signing in again gives the same token.
std::string tokenOf(std::int64_t id) { return "demo-token-" + std::to_string(id); }

struct Photo {
  // The type is kept beside the bytes because the file name ends in .jpg whatever was uploaded.
  std::string bytes, contentType;
};

struct ProfileStore {
  std::map<std::string, Photo> photos;               // by file name under /media/photos/
  std::map<std::int64_t, std::string> phoneChanges;  // the number a user asked to change to
  // Counts uploads of all users together and only goes up, so a file name isn't reused within a
  // run.
  std::int64_t uploads = 0;
  std::string run;  // the run's stamp, in the photos' addresses
};

// ---- Levels and badges ----

struct Step {
  // Levels must run from 1 without gaps in each table, because achievementsOf finds a name at
  // index level - 1 and the next threshold at index level.
  int level;
  const char* name;
  std::int64_t threshold;
  const char* cara;
};
// Bare names: the screens put "Cahaya" before them where they need it (the share card's item).
constexpr Step kCahaya[] = {
    {1, "Pertama", 0, "Mulai membaca di Tadarima"}, {2, "Fajar", 500, "Baca 500 kata"},
    {3, "Dhuha", 2000, "Baca 2.000 kata"},          {4, "Siang", 5000, "Baca 5.000 kata"},
    {5, "Senja", 10000, "Baca 10.000 kata"},        {6, "Purnama", 20000, "Baca 20.000 kata"},
    {7, "Bintang", 40000, "Baca 40.000 kata"},      {8, "Kemilau", 80000, ""},
};
// Same shape as the other ladder, but its thresholds are compared by eye with tartil_words, a
// separate figure from total_words.
constexpr Step kTartil[] = {
    {1, "Tartil Pemula", 0, "Selesaikan satu sesi Mode Tartil"},
    {2, "Tartil Tekun", 300, "300 kata tepat tajwid"},
    {3, "Tartil Fasih", 1500, "1.500 kata tepat tajwid"},
    {4, "Tartil Mahir", 5000, "5.000 kata tepat tajwid"},
};

struct Badge {
  // The key that a member's badge list refers to. A code missing from the table is left out of the
  // public profile without an error.
  const char* code;
  const char* name;
  const char* arab;
  const char* desc;
};
// Each code has its picture in assets/badges/.
constexpr Badge kBadges[] = {
    {"first_page", "Halaman Pertama", "\u0627\u0644\u0635\u0641\u062D\u0629 \u0627\u0644\u0623\u0648\u0644\u0649",
     "Membaca halaman pertamamu di Tadarima."},
    {"juz_1", "Satu Juz", "\u062C\u064F\u0632\u0652\u0621", "Menyelesaikan bacaan sebanyak satu juz (20 halaman)."},
    {"streak_7", "Istiqamah 7 Hari", "\u0627\u0633\u062A\u0642\u0627\u0645\u0629",
     "Membaca tujuh hari berturut-turut tanpa terputus."},
    {"subuh", "Pembaca Subuh", "", "Membaca setelah Subuh pada lima hari yang berbeda."},
    {"group_task_10", "Sepuluh Tugas", "", "Menyelesaikan sepuluh tugas grup."},
    {"khatam_1", "Khatam Pertama", "\u062E\u062A\u0645", "Menyelesaikan satu khatam penuh, 604 halaman."},
    {"tartil_100", "Tartil 100 Kata", "\u062A\u0631\u062A\u064A\u0644",
     "Membaca 100 kata tepat tajwid lewat Mode Tartil."},
    {"ramadan", "Tadarus Ramadan", "", ""},
};

// Turns a table into JSON, marking each step up to and including `reached` as obtained. With 2 the
// first two are obtained; with 0 none are.
Json ladder(const Step* steps, std::size_t n, int reached) {
  Json out = Json::array();
  for (std::size_t i = 0; i < n; ++i)
    out.push_back({{"level", steps[i].level},
                   {"name", steps[i].name},
                   {"threshold", steps[i].threshold},
                   {"obtained", steps[i].level <= reached},
                   {"cara", steps[i].cara}});
  return out;
}

// The demo account is on its way up; Bayu Pratama (32) has reached the top of both ladders and
// every badge; the others have just begun.
Json achievementsOf(std::int64_t user) {
  // The figures are fixed by user id rather than counted from activity, so the words, pages,
  // levels and badges chosen below have to be kept in agreement by hand.
  const bool demo = user == kDemoUser, top = user == kTopUser;
  Json badges = Json::array();
  for (const auto& b : kBadges) {
    const std::string code = b.code;
    // The top user earns every badge, the demo user three, and anyone else only first_page. The
    // demo user's three are also listed in members(), so change both together.
    const bool earned = top || code == "first_page" || (demo && (code == "juz_1" || code == "streak_7"));
    badges.push_back({{"code", b.code}, {"name", b.name}, {"arab", b.arab}, {"desc", b.desc}, {"earned", earned}});
  }
  // The table's size doubles as its highest level, so adding a step moves the top user up with it.
  const int level = top ? static_cast<int>(std::size(kCahaya)) : demo ? 2 : 1;
  // Stays at 1 or more because it indexes the name table. The ladder further down takes 0 for
  // users who are neither demo nor top, so their steps all show as not obtained.
  const int tartil = top ? static_cast<int>(std::size(kTartil)) : 1;
  Json out = {{"level", level},
              {"level_name", kCahaya[level - 1].name},
              {"total_words", top    ? 96400
                              : demo ? 1350
                                     : 120},
              {"total_pages", top    ? 604
                              : demo ? 12
                                     : 1},
              {"level_disclaimer", ""},
              {"levels", ladder(kCahaya, std::size(kCahaya), level)},
              {"badges", badges},
              {"tartil_words", top    ? 6210
                               : demo ? 120
                                      : 0},
              {"tartil_level", tartil},
              {"tartil_level_name", kTartil[tartil - 1].name},
              {"tartil_disclaimer", "Tartil dihitung dari sesi Mode Tartil saja, dan tidak menurunkan level Cahaya."},
              {"tartil_levels", ladder(kTartil, std::size(kTartil),
                                       top    ? tartil
                                       : demo ? 1
                                              : 0)}};
  // At the top level this index would be one past the table, so the field is left out. For the
  // demo user, at level 2, it is 2000.
  if (!top) out["next_threshold"] = kCahaya[level].threshold;
  return out;
}

// ---- Public profiles ----

struct Member {
  // The list below fills these fields by position, and many neighbours share a type, so reordering
  // them would compile and silently swap the figures.
  std::int64_t id;
  const char* name;
  // Indexes kCahaya at level - 1 for a ranked member, so it must lie between 1 and 8.
  int level;
  // A rank of 0 stands for a reader without a place, and publicProfile then also leaves the level
  // name empty.
  std::int64_t pages, juz, khatam, tasks, kebaikan, rank;
  std::vector<const char*> badges;
  std::vector<std::pair<std::int64_t, const char*>> groups;
};

// The list is built on the first call and the same object is returned from then on, so references
// to its members stay valid.
const std::vector<Member>& members() {
  static const std::vector<Member> list = {
      {kDemoUser,
       "Demo Tadarima",
       2,
       12,
       1,
       0,
       3,
       54000,
       5,
       {"first_page", "juz_1", "streak_7"},
       {{21, "Halaqah Subuh"},
        {22, "Tadarus Keluarga"},
        {24, "Kajian Remaja Masjid"},
        {25, "Tadarus Karyawan"},
        {26, "Khataman Ramadhan Masjid Al-Falah"},
        {27, "Ngaji Ramadhan 1447 H"},
        {28, "Tahsin Ibu-Ibu Griya Asri"}}},
      {11,
       "Siti Aminah",
       3,
       86,
       6,
       0,
       9,
       212000,
       3,
       {"first_page", "juz_1", "subuh"},
       {{21, "Halaqah Subuh"},
        {25, "Tadarus Karyawan"},
        {26, "Khataman Ramadhan Masjid Al-Falah"},
        {27, "Ngaji Ramadhan 1447 H"},
        {28, "Tahsin Ibu-Ibu Griya Asri"},
        {30, "One Day One Juz Jakarta"},
        {32, "Rumah Quran Al-Hikmah"}}},
      {12,
       "Fajar Nugroho",
       2,
       40,
       2,
       0,
       4,
       61000,
       12,
       {"first_page"},
       {{21, "Halaqah Subuh"},
        {22, "Tadarus Keluarga"},
        {29, "Komunitas Tahsin dan Tadarus Al-Qur'an Perumahan Griya Asri Blok C dan Sekitarnya"},
        {30, "One Day One Juz Jakarta"},
        {31, "Tadarus Pemuda Kampung Melayu"},
        {33, "Tadarus Pegawai Dinas Pendidikan"}}},
      {13,
       "Ustadz Hamid",
       7,
       2410,
       30,
       3,
       58,
       3904000,
       1,
       {"first_page", "juz_1", "streak_7", "subuh", "group_task_10", "khatam_1", "tartil_100"},
       {{21, "Halaqah Subuh"},
        {23, "Majelis Al-Ikhlas"},
        {26, "Khataman Ramadhan Masjid Al-Falah"},
        {27, "Ngaji Ramadhan 1447 H"},
        {30, "One Day One Juz Jakarta"},
        {32, "Rumah Quran Al-Hikmah"}}},
      {14,
       "Ibu Rahma",
       4,
       310,
       12,
       0,
       21,
       705000,
       7,
       {"first_page", "juz_1", "group_task_10"},
       {{22, "Tadarus Keluarga"},
        {25, "Tadarus Karyawan"},
        {26, "Khataman Ramadhan Masjid Al-Falah"},
        {28, "Tahsin Ibu-Ibu Griya Asri"},
        {32, "Rumah Quran Al-Hikmah"},
        {34, "Halaqah Karyawan Amal Insani"}}},
      // A new reader: no level name, no rank, no badges, no groups.
      {15, "Rahmat Hidayat", 1, 0, 0, 0, 0, 0, 0, {}, {}},
      {16,
       "Nur Azizah",
       6,
       1204,
       27,
       1,
       33,
       1880000,
       2,
       {"first_page", "juz_1", "khatam_1", "ramadan"},
       {{21, "Halaqah Subuh"},
        {23, "Majelis Al-Ikhlas"},
        {26, "Khataman Ramadhan Masjid Al-Falah"},
        {27, "Ngaji Ramadhan 1447 H"},
        {29, "Komunitas Tahsin dan Tadarus Al-Qur'an Perumahan Griya Asri Blok C dan Sekitarnya"},
        {30, "One Day One Juz Jakarta"},
        {32, "Rumah Quran Al-Hikmah"}}},
      {17,
       "Yusuf Maulana",
       8,
       12345,
       30,
       20,
       1234,
       9870000,
       4,
       {"first_page", "juz_1", "streak_7", "subuh", "group_task_10", "khatam_1", "tartil_100", "ramadan"},
       {{21, "Halaqah Subuh"},
        {24, "Kajian Remaja Masjid"},
        {26, "Khataman Ramadhan Masjid Al-Falah"},
        {27, "Ngaji Ramadhan 1447 H"},
        {29, "Komunitas Tahsin dan Tadarus Al-Qur'an Perumahan Griya Asri Blok C dan Sekitarnya"},
        {30, "One Day One Juz Jakarta"},
        {31, "Tadarus Pemuda Kampung Melayu"}}},
      {18,
       "Dewi Lestari",
       4,
       150,
       8,
       0,
       11,
       402000,
       9,
       {"first_page", "streak_7"},
       {{21, "Halaqah Subuh"},
        {22, "Tadarus Keluarga"},
        {28, "Tahsin Ibu-Ibu Griya Asri"},
        {30, "One Day One Juz Jakarta"},
        {33, "Tadarus Pegawai Dinas Pendidikan"}}},
      {19,
       "Pak Hasan",
       5,
       620,
       21,
       1,
       40,
       1100000,
       6,
       {"first_page", "juz_1", "khatam_1"},
       {{22, "Tadarus Keluarga"},
        {23, "Majelis Al-Ikhlas"},
        {29, "Komunitas Tahsin dan Tadarus Al-Qur'an Perumahan Griya Asri Blok C dan Sekitarnya"},
        {30, "One Day One Juz Jakarta"},
        {33, "Tadarus Pegawai Dinas Pendidikan"},
        {34, "Halaqah Karyawan Amal Insani"}}},
  };
  return list;
}

// Returns a pointer into the constant table, or null for an unknown code, which the caller has to
// test.
const Badge* badgeOf(const std::string& code) {
  for (const auto& b : kBadges)
    if (code == b.code) return &b;
  return nullptr;
}

// `base`: the service's address, which the readers' photos are served under.
Json publicProfile(const Member& m, const std::string& base) {
  Json badges = Json::array();
  for (const char* code : m.badges)
    if (const Badge* b = badgeOf(code))
      badges.push_back({{"code", b->code}, {"name", b->name}, {"arab", b->arab}, {"desc", b->desc}});
  Json groups = Json::array();
  // Groups carry a null photo here, so the field is present in every entry.
  for (const auto& [id, name] : m.groups) groups.push_back({{"id", id}, {"name", name}, {"photo_url", nullptr}});
  const int level = m.level;
  // Two sources are tried in order: the photo address on the member's account, then the drawn
  // reader photo. With neither, the JSON holds null.
  std::optional<std::string> photo;
  auto& accounts = demo::demoAccounts();
  // A listed member need not have an account. An uploaded photo's address is already complete, so
  // the base is added only to the reader path below.
  if (auto it = accounts.find(m.id); it != accounts.end()) photo = it->second.photoUrl;
  if (!photo)
    if (auto path = demo::readerPhotoPath(m.id)) photo = base + *path;  // the photo the group pages show
  return {{"id", m.id},
          {"name", m.name},
          {"photo_url", photo ? Json(*photo) : Json()},
          {"level", level},
          {"level_name", m.rank > 0 ? kCahaya[level - 1].name : ""},
          {"level_disclaimer", "Level = ukuran usaha tilawah, bukan penilaian ketakwaan."},
          {"total_pages", m.pages},
          {"juz", m.juz},
          {"khatam_count", m.khatam},
          {"tasks_done", m.tasks},
          {"kebaikan", m.kebaikan},
          {"rank", m.rank},
          {"badges", badges},
          {"groups", groups}};
}

}  // namespace

DEMO_WORLD_PART(profile, 45) {
  auto& fake = world.fake;
  // One store serves the photo and phone handlers, each of which keeps a shared pointer to it. Its
  // contents live in memory and end with the process.
  auto store = std::make_shared<ProfileStore>();
  store->run = world.run;
  world.own<std::shared_ptr<ProfileStore>>(store);

  auto& accounts = demo::demoAccounts();
  // Assigning by key replaces any account already stored under that id, so 30 to 32 must stay free
  // elsewhere. The first account has no number, so byPhone can't find it until a number change is
  // confirmed.
  accounts[30] = {30, "Laila Rahmawati", "laila@tadarima.id", std::nullopt, "tadarima123", true, std::nullopt};
  accounts[31] = {31, "Hana Safitri", "hana@tadarima.id", "+6281300000031", "", false, std::nullopt};
  accounts[32] = {32, "Bayu Pratama", std::nullopt, "+6281300000032", "", false, std::nullopt};

  // Sign-in by WhatsApp code for every account with a number.
  if (world.data.value("wa", true)) {
    // Stores nothing about the request: it checks that the number belongs to an account and prints
    // the code to the terminal in place of a real message.
    routes::on(fake, routes::kOtpRequest, [](const Request& r) {
      const std::string phone = text(body(r), "phone");
      if (!byPhone(phone)) return td::fake::detail(404, "Nomor WhatsApp belum terdaftar");
      std::fprintf(stderr, "[demo] kode WhatsApp untuk %s: %s\n", phone.c_str(), kCode);
      std::fflush(stderr);
      return ok();
    });
    routes::on(fake, routes::kOtpVerify, [](const Request& r) {
      const Json b = body(r);
      demo::DemoAccount* a = byPhone(text(b, "phone"));
      // An unknown number and a wrong code get the same answer. The null test has to come first,
      // as the account is used right after.
      if (!a || text(b, "code") != kCode) return td::fake::detail(400, "Kode salah atau kedaluwarsa");
      // The session is registered before the reply goes out, so the token works on the client's
      // next request.
      demo::addSession(tokenOf(a->id), a->id);
      return td::fake::json(200, {{"token", tokenOf(a->id)},
                                  {"user", {{"id", a->id}, {"name", a->name.empty() ? Json() : Json(a->name)}}}});
    });
  }

  // The photo, stored and served back at a new address per upload (and per run of the service).
  routes::on(fake, routes::kMePhotoUpload, [store](const Request& r) {
    demo::DemoAccount* a = signedIn(r);
    if (!a) return signedOut();
    for (const auto& part : r.multipart()) {
      // Other form fields are skipped, and the first part named "file" decides the answer. Without
      // such a part the loop ends in the 422 below it.
      if (part.name != "file") continue;
      if (part.body.empty()) return td::fake::detail(422, "Berkas foto kosong");
      // The limit is 5 x 1,048,576 = 5,242,880 bytes, and a photo of exactly that size is
      // accepted.
      if (part.body.size() > (std::size_t(5) << 20)) return td::fake::detail(413, "Foto maksimal 5 MB");
      // User id, run stamp and counter make up the name, so a replaced photo gets a new address
      // and a client's cached copy of the old one isn't shown in its place.
      const std::string file = std::to_string(a->id) + "-" + store->run + "-" + std::to_string(++store->uploads) +
                               ".jpg";
      store->photos[file] = {part.body, part.contentType.empty() ? "image/jpeg" : part.contentType};
      // Built from the Host header, so the photo's address uses the same host and port through
      // which the client reached the service.
      a->photoUrl = "http://" + r.header("Host") + "/media/photos/" + file;
      return td::fake::json(200, {{"photo_url", *a->photoUrl}});
    }
    return td::fake::detail(422, "Berkas foto wajib");
  });
  routes::on(fake, routes::kMePhotoDelete, [](const Request& r) {
    demo::DemoAccount* a = signedIn(r);
    if (!a) return signedOut();
    // Only the account's link is cleared. The bytes stay in the store, so the old address still
    // answers, and the public profile falls back to the reader photo if there is one.
    a->photoUrl.reset();
    return ok();
  });
  fake.on("GET", "/media/photos/:file", [store](const Request& r) {
    auto it = store->photos.find(r.param("file"));
    if (it == store->photos.end()) return td::fake::detail(404, "Not Found");
    return td::fake::conditional(r, td::fake::bytes(200, it->second.bytes, it->second.contentType));
  });

  // A new WhatsApp number, confirmed with the code sent to it.
  routes::on(fake, routes::kMePhoneRequest, [store](const Request& r) {
    demo::DemoAccount* a = signedIn(r);
    if (!a) return signedOut();
    const std::string phone = text(body(r), "phone");
    // Counted after normalising: "08123456" becomes "628123456", nine digits, and passes, while
    // one digit fewer is refused.
    if (digits(phone).size() < 9) return td::fake::detail(422, "Nomor WhatsApp belum benar");
    // A user may ask for the number they already have; only another account's number is a
    // conflict.
    if (demo::DemoAccount* other = byPhone(phone); other && other->id != a->id)
      return td::fake::detail(409, "Nomor WhatsApp ini sudah dipakai akun lain");
    // The account keeps its old number until the code is confirmed. A second request replaces the
    // first, so only the latest number can be confirmed.
    store->phoneChanges[a->id] = phone;
    std::fprintf(stderr, "[demo] kode ganti WhatsApp untuk %s: %s\n", phone.c_str(), kCode);
    std::fflush(stderr);
    return ok();
  });
  routes::on(fake, routes::kMePhoneVerify, [store](const Request& r) {
    demo::DemoAccount* a = signedIn(r);
    if (!a) return signedOut();
    const Json b = body(r);
    auto it = store->phoneChanges.find(a->id);
    // The missing entry is tested first, because the iterator may be read only after that. A
    // failed attempt leaves the request in place, so the user can try again.
    if (it == store->phoneChanges.end() || digits(it->second) != digits(text(b, "phone")) || text(b, "code") != kCode)
      return td::fake::detail(400, "Kode salah atau kedaluwarsa");
    // Copied before the erase below, which destroys the entry. The number is kept as it was typed,
    // which works because byPhone normalises both sides.
    a->phone = it->second;
    a->claimPending = false;
    // Each request can be confirmed once; repeating the call gives the 400 above.
    store->phoneChanges.erase(it);
    return ok();
  });

  routes::on(fake, routes::kDeleteAccount, [](const Request& r) {
    demo::DemoAccount* a = signedIn(r);
    if (!a) return signedOut();
    if (a->id == kDemoUser) return td::fake::detail(403, "Akun demo tidak dapat dihapus");
    // The account pointer dangles from here on. A session that still names this id is treated as
    // signed out by the handlers that use signedIn.
    demo::demoAccounts().erase(a->id);
    return ok();
  });

  routes::on(fake, routes::kAchievements, [](const Request& r) {
    // Needs only the session's user id, since the figures are chosen by id and nothing is read
    // from the account.
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    return td::fake::json(200, achievementsOf(*user));
  });

  // The public profiles are world_ranking.cpp's, from these members and the leaderboards' readers.
}

// Looks the id up in the fixed list and builds the JSON afresh on each call, so a photo uploaded
// or removed meanwhile shows at once. An id outside the list gives nullopt, which leaves the
// caller to decide what to answer.
std::optional<Json> demo::memberProfile(std::int64_t id, const std::string& base) {
  for (const auto& m : members())
    if (m.id == id) return publicProfile(m, base);
  return std::nullopt;
}
