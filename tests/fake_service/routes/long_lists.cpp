/*
 * Builds long JSON lists for tests by deriving each field from the loop index with modulo
 * arithmetic, so a given size gives the same data on each run. The builders start from the
 * single-item samples such as groupTask() and member() and add to them; a size of zero or less
 * gives an empty array.
 */
#include <cstdio>
#include <string>

#include "fake_service/routes/routes.h"

namespace td::fake::routes {

namespace {

Json photoOf(std::int64_t id, const std::string& photoBase) {
  if (photoBase.empty() || id % 4 != 0) return nullptr;
  return photoBase + "/img/" + std::to_string(id) + ".png";
}

const char* const kNames[] = {"Ahmad Fauzi",  "Siti Aminah",   "Budi Santoso",   "Nur Aisyah",   "Fajar Ramadhan",
                              "Dewi Lestari", "Yusuf Maulana", "Rahmat Hidayat", "Aisyah Putri", "Hamid"};

// Needs a non-negative id, since `id % 10` indexes the array directly.
std::string nameOf(std::int64_t id) { return std::string(kNames[id % 10]) + " " + std::to_string(id); }

}  // namespace

Json manyGroupTasks(int n, const std::string& photoBase) {
  Json tasks = Json::array();
  for (int i = 0; i < n; ++i) {
    const int page = i % 604 + 1;
    Json extra = Json::object();
    if (i % 2 == 0) {
      const int surah = i % 114 + 1;
      extra.update({{"surah_start", surah}, {"ayah_start", 1}, {"surah_end", surah}, {"ayah_end", 7}});
    }
    if (i % 3 == 0) {
      Json claimers = Json::array();
      // Here `i % 3` is 0, so `(i / 3) % 3` sets the number of claimers: i = 0, 3, 6 give one,
      // two, three.
      for (int c = 0; c <= i % 3 + (i / 3) % 3 && c < 3; ++c) {
        const std::int64_t uid = 1000 + (i * 3 + c) % 5000;
        claimers.push_back(claimer(uid, nameOf(uid), page, page,
                                   {{"persen", (i * 7 + c * 13) % 100}, {"photo", photoOf(uid, photoBase)}}));
      }
      extra["claimers"] = std::move(claimers);
      extra["full"] = i % 9 == 0;
    }
    tasks.push_back(groupTask(10000 + i, page, page, extra));
  }
  return tasks;
}

Json manyMembers(int n, int koordinators, const std::string& photoBase) {
  Json members = Json::array();
  for (int i = 0; i < n; ++i) {
    const std::int64_t id = 100 + i;
    // member() sets no photo and no creator; both are overwritten below.
    Json m = member(id, nameOf(id), i < koordinators ? "koordinator" : "anggota");
    m["is_creator"] = i == 0;
    m["photo_url"] = photoOf(id, photoBase);
    members.push_back(std::move(m));
  }
  return members;
}

Json manySessions(int n) {
  Json sessions = Json::array();
  for (int i = 0; i < n; ++i) {
    // Days stop at 28 so that the date exists in each month; i = 30 gives day 3 of month 2.
    const int day = i % 28 + 1, month = (i / 28) % 12 + 1;
    char start[32], end[32];
    std::snprintf(start, sizeof start, "2026-%02d-%02dT05:%02d:00Z", month, day, i % 60);
    std::snprintf(end, sizeof end, "2026-%02d-%02dT06:%02d:00Z", month, day, i % 60);
    Json extra = {{"tanggal", start}, {"selesai", end}, {"halaman", i % 20 + 1}, {"kata", 120 + i % 900}};
    if (i % 3 == 0) extra.update({{"tartil", true}, {"tartil_persen", 60 + i % 40}});
    sessions.push_back(sessionRecap(i + 1, extra));
  }
  return sessions;
}

// The length is passed because the data holds zero bytes, at which a plain C string would end.
void servePictures(FakeService& fake) {
  // A 2 × 2 RGB PNG in the green of the theme.
  static const std::string png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00"
      "\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xb0\xe9\xc9\x02\x22\x06\x08\x05\x00\x20"
      "\xce\x04\xc9\x01\x4b\x8e\x4d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      73);
  fake.on("GET", "/img/:name", bytes(200, png, "image/png"));
}

}  // namespace td::fake::routes
