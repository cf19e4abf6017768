/*
 * Builds the group types from JSON objects, with GroupDetail the widest: it reads its tasks
 * through GroupTask, which reads its claimers through Claimer. Values are taken with req when
 * there is no fallback, with get when a fallback is named, and with opt when absence must stay
 * visible. Some keys pass through check, or through req with the result cast to void, and are not
 * kept.
 */
#include "api/models/groups.h"

namespace td::api {

using namespace json;

namespace {
// A manager entry is checked and dropped: the group page does not show it.
struct GroupManager {
  // Returns an empty value; GroupDetail::fromJson discards the list of them once the entries have
  // been read.
  static GroupManager fromJson(const Json& o) {
    (void)req<Real>(o, "id");
    check<Text>(o, "display_name");
    check<Text>(o, "email");
    check<Text>(o, "photo_url");
    check<Bool>(o, "is_creator");
    return {};
  }
};
}  // namespace

GroupSummary GroupSummary::fromJson(const Json& o) {
  GroupSummary g;
  g.id = req<Int>(o, "id");
  g.name = get<Text>(o, "name", "");
  check<Text>(o, "description");
  g.photoUrl = opt<Text>(o, "photo_url");
  g.anggota = req<NumInt>(o, "anggota");
  g.tugas = req<NumInt>(o, "tugas");
  g.khatamPersen = get<Real>(o, "khatam_persen", 0);
  // Optional here, so an absent count differs from 0; GroupDetail falls back to 0 instead.
  g.khatamCount = opt<NumInt>(o, "khatam_count");
  return g;
}

Claimer Claimer::fromJson(const Json& o) {
  Claimer c;
  c.uid = req<NumInt>(o, "uid");
  c.name = get<Text>(o, "name", "");
  c.photo = opt<Text>(o, "photo");
  c.color = opt<Text>(o, "color");
  c.pageStart = req<NumInt>(o, "page_start");
  c.pageEnd = req<NumInt>(o, "page_end");
  c.persen = opt<Real>(o, "persen");
  c.level = get<NumInt>(o, "level", 1);
  return c;
}

// Scans in order and returns the first match, or null. The pointer is into claimers and dangles
// once that vector reallocates or the task goes away.
const Claimer* GroupTask::claimerOf(std::int64_t userId) const {
  for (const auto& c : claimers)
    if (c.uid == userId) return &c;
  return nullptr;
}

GroupTask GroupTask::fromJson(const Json& o) {
  GroupTask t;
  t.id = req<Int>(o, "id");
  t.pageStart = req<Int>(o, "page_start");
  t.pageEnd = req<Int>(o, "page_end");
  t.note = opt<Text>(o, "note");
  // The page range above is required; the surah range may be absent.
  t.surahStart = opt<NumInt>(o, "surah_start");
  t.ayahStart = opt<NumInt>(o, "ayah_start");
  t.surahEnd = opt<NumInt>(o, "surah_end");
  t.ayahEnd = opt<NumInt>(o, "ayah_end");
  t.claimers = objectsOr<Claimer>(o, "claimers");
  check<Bool>(o, "mine");
  t.full = get<Bool>(o, "full", false);
  return t;
}

GroupDetail GroupDetail::fromJson(const Json& o) {
  GroupDetail g;
  g.id = req<Int>(o, "id");
  g.name = get<Text>(o, "name", "");
  g.description = get<Text>(o, "description", "");
  g.photoUrl = opt<Text>(o, "photo_url");
  check<Text>(o, "created_by_name");
  check<Text>(o, "created_by_photo");
  g.anggota = req<NumInt>(o, "anggota");
  g.isMember = get<Bool>(o, "is_member", false);
  g.isKoordinator = get<Bool>(o, "is_koordinator", false);
  check<Bool>(o, "is_creator");
  (void)objectsOr<GroupManager>(o, "managers");
  g.totalAyat = get<NumInt>(o, "total_ayat", 0);
  g.khatamPersen = get<Real>(o, "khatam_persen", 0);
  g.pagesDone = get<NumInt>(o, "pages_done", 0);
  g.pagesTotal = get<NumInt>(o, "pages_total", 0);
  g.khatamCount = get<NumInt>(o, "khatam_count", 0);
  g.tadarusCount = get<NumInt>(o, "tadarus_count", 0);
  g.tugas = reqObjects<GroupTask>(o, "tugas");
  g.orgReporting = get<Bool>(o, "org_reporting", false);
  g.orgName = opt<Text>(o, "org_name");
  // Without a consent object both answers are left at their defaults; with one, each may still be
  // empty on its own.
  if (auto consent = opt<Object>(o, "consent")) {
    g.consentReport = opt<Bool>(*consent, "report");
    g.consentTartil = opt<Bool>(*consent, "tartil");
  }
  return g;
}

GroupMemberLite GroupMemberLite::fromJson(const Json& o) {
  GroupMemberLite m;
  m.id = req<NumInt>(o, "id");
  m.displayName = get<Text>(o, "display_name", "Anggota");
  m.photoUrl = opt<Text>(o, "photo_url");
  m.role = get<Text>(o, "role", "anggota");
  m.isCreator = get<Bool>(o, "is_creator", false);
  return m;
}

// uid is read as required but not kept.
ReaderCoverage ReaderCoverage::fromJson(const Json& o) {
  ReaderCoverage r;
  (void)req<NumInt>(o, "uid");
  r.name = get<Text>(o, "name", "");
  r.color = opt<Text>(o, "color");
  r.wordIds = intList(req<List>(o, "word_ids"), "word_ids");
  return r;
}

}  // namespace td::api
