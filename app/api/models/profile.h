/*
 * Value types for the user's own account, the sign-in methods and what others may see of a reader.
 * PublicProfile reuses GroupSummary from the group models, and Achievements keeps two parallel
 * sets, one for words read and one for tartil, each with its own level, name, disclaimer and level
 * list. The initialisers match the defaults in the fromJson readers.
 */
#pragma once
// The signed-in user's profile, the sign-in methods, public profiles and achievements.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/groups.h"
#include "api/models/read.h"

namespace td::api {

struct Profile {
  std::string name;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> photoUrl;
  bool needsProfile = false;
  bool hasPassword = false;
  bool needsPhone = false;
  bool needsEmail = false;
  bool claimPending = false;
  static Profile fromJson(const Json& o);
};

struct AuthMethods {
  bool wa = true;
  bool email = true;
  static AuthMethods fromJson(const Json& o);
  // Compares member by member, so a field added here joins the comparison by itself.
  bool operator==(const AuthMethods&) const = default;
};

struct PublicBadge {
  // PublicBadge::fromJson fills these by position; keep the order code, name, arab, desc.
  std::string code, name, arab, desc;
  static PublicBadge fromJson(const Json& o);
};

struct PublicProfile {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> photoUrl;
  std::int64_t level = 1;
  std::string levelName;
  std::string levelDisclaimer;
  std::int64_t totalPages = 0;
  std::int64_t juz = 0;
  std::int64_t khatamCount = 0;
  std::int64_t tasksDone = 0;
  std::int64_t kebaikan = 0;
  // 0 when the answer gives no rank, unlike MyStats::rank, which is then none.
  std::int64_t rank = 0;
  std::vector<PublicBadge> badges;
  // Their anggota and tugas read as 0 whatever the group's size.
  std::vector<GroupSummary> groups;
  static PublicProfile fromJson(const Json& o);
};

struct LevelInfo {
  std::int64_t level = 0;
  std::string name;
  std::int64_t threshold = 0;
  bool obtained = false;
  std::string cara;
  static LevelInfo fromJson(const Json& o);
};

struct AchievementBadge {
  std::string code, name, arab, desc;
  bool earned = false;
  static AchievementBadge fromJson(const Json& o);
};

struct Achievements {
  std::int64_t level = 1;
  std::string levelName;
  std::int64_t totalWords = 0;
  std::optional<std::int64_t> nextThreshold;
  std::string levelDisclaimer;
  std::vector<LevelInfo> levels;
  std::vector<AchievementBadge> badges;
  std::int64_t tartilWords = 0;
  std::int64_t tartilLevel = 1;
  std::string tartilLevelName;
  std::string tartilDisclaimer;
  std::vector<LevelInfo> tartilLevels;
  static Achievements fromJson(const Json& o);
};

}  // namespace td::api
