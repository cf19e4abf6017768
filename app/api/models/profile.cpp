/*
 * Reads the signed-in user's profile, the sign-in methods, public profiles and achievements. The
 * two larger answers, PublicProfile and Achievements, build their lists from the small readers
 * here and from GroupSummary, and one bad element fails the whole answer. Missing counts become 0,
 * missing levels mostly 1 and missing texts empty, while ids and a LevelInfo's level are required.
 */
#include "api/models/profile.h"

namespace td::api {

using namespace json;

Profile Profile::fromJson(const Json& o) {
  Profile p;
  (void)req<Int>(o, "id");
  p.name = get<Text>(o, "name", "");
  p.phone = opt<Text>(o, "phone");
  p.email = opt<Text>(o, "email");
  p.photoUrl = opt<Text>(o, "photo_url");
  check<Bool>(o, "is_admin");
  p.needsProfile = get<Bool>(o, "needs_profile", false);
  p.hasPassword = get<Bool>(o, "has_password", false);
  p.needsPhone = get<Bool>(o, "needs_phone", false);
  p.needsEmail = get<Bool>(o, "needs_email", false);
  p.claimPending = get<Bool>(o, "claim_pending", false);
  return p;
}

AuthMethods AuthMethods::fromJson(const Json& o) {
  AuthMethods m;
  // Both default to true, so an answer without these keys leaves the methods on; an explicit false
  // is needed to turn one off.
  m.wa = get<Bool>(o, "wa", true);
  m.email = get<Bool>(o, "email", true);
  check<Bool>(o, "google");
  check<Bool>(o, "apple");
  return m;
}

PublicBadge PublicBadge::fromJson(const Json& o) {
  // Filled by position, so the order must match the declaration in PublicBadge: all four are
  // strings, and a swap would still compile.
  return {get<Text>(o, "code", ""), get<Text>(o, "name", ""), get<Text>(o, "arab", ""), get<Text>(o, "desc", "")};
}

PublicProfile PublicProfile::fromJson(const Json& o) {
  PublicProfile p;
  // NumInt truncates a fraction, so 7.0 and 7.9 both read as 7, whereas the Int used for the id in
  // Profile refuses both.
  p.id = req<NumInt>(o, "id");
  p.name = get<Text>(o, "name", "");
  p.photoUrl = opt<Text>(o, "photo_url");
  p.level = get<NumInt>(o, "level", 1);
  p.levelName = get<Text>(o, "level_name", "");
  p.levelDisclaimer = get<Text>(o, "level_disclaimer", "");
  p.totalPages = get<NumInt>(o, "total_pages", 0);
  p.juz = get<NumInt>(o, "juz", 0);
  p.khatamCount = get<NumInt>(o, "khatam_count", 0);
  p.tasksDone = get<NumInt>(o, "tasks_done", 0);
  p.kebaikan = get<NumInt>(o, "kebaikan", 0);
  p.rank = get<NumInt>(o, "rank", 0);
  p.badges = objectsOr<PublicBadge>(o, "badges");
  // Not objectsOr, because each element is changed before GroupSummary::fromJson reads it. A
  // missing or null list leaves groups empty; an element that is not an object fails the profile.
  if (auto groups = opt<List>(o, "groups")) {
    for (const auto& e : *groups) {
      // A profile lists groups without their counts: they read as 0.
      Json copy = asObject(e, "groups");
      // Set on a copy, as the elements are const, and written over any count the element may
      // carry.
      copy["anggota"] = 0;
      copy["tugas"] = 0;
      p.groups.push_back(GroupSummary::fromJson(copy));
    }
  }
  return p;
}

LevelInfo LevelInfo::fromJson(const Json& o) {
  LevelInfo l;
  l.level = req<NumInt>(o, "level");
  l.name = get<Text>(o, "name", "");
  l.threshold = get<NumInt>(o, "threshold", 0);
  l.obtained = get<Bool>(o, "obtained", false);
  l.cara = get<Text>(o, "cara", "");
  return l;
}

AchievementBadge AchievementBadge::fromJson(const Json& o) {
  AchievementBadge b;
  b.code = get<Text>(o, "code", "");
  b.name = get<Text>(o, "name", "");
  b.arab = get<Text>(o, "arab", "");
  b.desc = get<Text>(o, "desc", "");
  b.earned = get<Bool>(o, "earned", false);
  return b;
}

Achievements Achievements::fromJson(const Json& o) {
  Achievements a;
  a.level = get<NumInt>(o, "level", 1);
  a.levelName = get<Text>(o, "level_name", "");
  a.totalWords = get<NumInt>(o, "total_words", 0);
  check<NumInt>(o, "total_pages");
  // Stays none when the service gives no next threshold, which a default of 0 would hide.
  a.nextThreshold = opt<NumInt>(o, "next_threshold");
  a.levelDisclaimer = get<Text>(o, "level_disclaimer", "");
  a.levels = objectsOr<LevelInfo>(o, "levels");
  a.badges = objectsOr<AchievementBadge>(o, "badges");
  a.tartilWords = get<NumInt>(o, "tartil_words", 0);
  a.tartilLevel = get<NumInt>(o, "tartil_level", 1);
  a.tartilLevelName = get<Text>(o, "tartil_level_name", "");
  a.tartilDisclaimer = get<Text>(o, "tartil_disclaimer", "");
  // The tartil levels have the same shape as the reading levels, so LevelInfo serves both; a
  // change to its reader affects both lists.
  a.tartilLevels = objectsOr<LevelInfo>(o, "tartil_levels");
  return a;
}

}  // namespace td::api
