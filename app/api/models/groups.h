/*
 * Carries group answers from JSON into plain values that own their text and lists, so they stay
 * valid after the JSON is gone. A GroupDetail holds its tasks and a task holds its claims, while
 * summaries, members and coverage stand alone. The optionals keep "not given" apart from 0, false
 * or empty text.
 */
#pragma once
// Groups, their tasks, claims, members and the other readers' coverage of a task.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/read.h"

namespace td::api {

struct GroupSummary {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> photoUrl;
  // PublicProfile::fromJson passes 0 for this and tugas, since a public profile gives no counts,
  // so 0 need not mean an empty group.
  std::int64_t anggota = 0;
  std::int64_t tugas = 0;
  double khatamPersen = 0;
  std::optional<std::int64_t> khatamCount;
  static GroupSummary fromJson(const Json& o);
};

struct Claimer {
  std::int64_t uid = 0;
  std::string name;
  std::optional<std::string> photo;
  std::optional<std::string> color;
  std::int64_t pageStart = 0;
  std::int64_t pageEnd = 0;
  std::optional<double> persen;
  std::int64_t level = 1;
  static Claimer fromJson(const Json& o);
};

struct GroupTask {
  std::int64_t id = 0;
  std::int64_t pageStart = 0;
  std::int64_t pageEnd = 0;
  std::optional<std::string> note;
  std::optional<std::int64_t> surahStart;
  std::optional<std::int64_t> ayahStart;
  std::optional<std::int64_t> surahEnd;
  std::optional<std::int64_t> ayahEnd;
  // A pointer to an element here goes stale when the vector reallocates or the task is destroyed;
  // copy what must outlive either.
  std::vector<Claimer> claimers;
  bool full = false;
  // The first claim of `userId` in list order, or none.
  const Claimer* claimerOf(std::int64_t userId) const;
  // One claim is enough, so a task can be claimed while full is still false.
  bool claimed() const { return !claimers.empty(); }
  static GroupTask fromJson(const Json& o);
};

struct GroupDetail {
  std::int64_t id = 0;
  std::string name;
  std::string description;
  std::optional<std::string> photoUrl;
  std::int64_t anggota = 0;
  bool isMember = false;
  bool isKoordinator = false;
  std::int64_t totalAyat = 0;
  double khatamPersen = 0;
  std::int64_t pagesDone = 0;
  std::int64_t pagesTotal = 0;
  std::int64_t khatamCount = 0;
  std::int64_t tadarusCount = 0;
  std::vector<GroupTask> tugas;
  bool orgReporting = false;
  std::optional<std::string> orgName;
  // Three states: `if (consentReport)` tests presence, so a stored false passes it; look at the
  // value as well. The same goes for consentTartil.
  std::optional<bool> consentReport;
  std::optional<bool> consentTartil;
  static GroupDetail fromJson(const Json& o);
};

struct GroupMemberLite {
  std::int64_t id = 0;
  std::string displayName = "Anggota";
  std::optional<std::string> photoUrl;
  std::string role = "anggota";
  bool isCreator = false;
  // An exact match: the default "anggota", an empty role or other capitals give false.
  bool isKoordinator() const { return role == "koordinator"; }
  static GroupMemberLite fromJson(const Json& o);
};

struct ReaderCoverage {
  std::string name;
  std::optional<std::string> color;
  std::vector<std::int64_t> wordIds;
  static ReaderCoverage fromJson(const Json& o);
};

// fetchTaskCovered: the user's own covered words and the other readers'.
struct TaskCovered {
  std::vector<std::int64_t> mine;
  std::vector<ReaderCoverage> others;
};

// autoDivideTasks: how many tasks the service made and removed.
struct AutoDivideResult {
  std::int64_t created = 0;
  std::int64_t removed = 0;
};

}  // namespace td::api
