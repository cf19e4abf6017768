#pragma once
// Reading progress, coverage upload, totals, past sessions and reports; the user's assignments and
// the leaderboards; the number format of counts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/assignments.h"
#include "api/models/reading.h"
#include "auth/auth.h"
#include "core/task.h"

namespace td::api {

using WordIds = json::LazyList<json::Int>;

Task<std::vector<PageProgress>> fetchPageProgress(Auth auth, int pageStart, int pageEnd);
Task<WordIds> fetchCoveredWordIds(Auth auth, int pageStart, int pageEnd);
// Sends no header at all.
Task<WordIds> fetchWordIds(int pageStart, int pageEnd);

// One recognised word as the upload reports it.
struct CoverageHit {
  std::int64_t wordId = 0;
  std::int64_t tMs = 0;
  double confidence = 0;
};
// A tajwid observation that failed.
struct TajwidMiss {
  std::int64_t wordId = 0;
  std::string rule;
  std::int64_t expect = 0;
  std::optional<std::int64_t> got;
  double score = 0;
};
// One rule seen in the session.
struct TajwidRuleTally {
  std::string rule;
  std::int64_t total = 0;
  std::int64_t okCount = 0;
};

struct CoverageUpload {
  int pageStart = 0;
  int pageEnd = 0;
  std::int64_t voicedMs = 0;
  std::string modelVersion;
  std::optional<std::int64_t> assignmentId;
  bool personal = false;
  std::vector<CoverageHit> hits;
  std::vector<std::int64_t> readWords;
  bool tartil = false;
  std::vector<TajwidMiss> tajwidMiss;
  std::vector<TajwidRuleTally> tajwidRules;
  std::vector<std::int64_t> tajwidFixed;
  std::string clientUuid;
  bool final = false;
  bool wantStats = false;
};

// The body of POST /me/coverage, keys in the service's order.
Json coverageBody(const CoverageUpload& upload);
// The totals of the answer's "stats", or none when it carries none.
Task<std::optional<MyStats>> uploadCoverage(Auth auth, CoverageUpload upload);

Task<MyStats> fetchStats(Auth auth);
Task<std::vector<SessionRecap>> fetchSessions(Auth auth);
Task<Rapor> fetchRapor(Auth auth, std::int64_t sessionId);

// These four raise Unauthorized on 401.
Task<std::vector<TugasGroup>> fetchAssignments(Auth auth);
Task<std::vector<LeaderRow>> fetchLeaderboard(Auth auth, bool tartil);
Task<std::vector<LeaderRow>> fetchGroupLeaderboard(Auth auth, std::int64_t groupId);

// 1234567 → "1.234.567", -1000 → "-1.000" (ASCII minus).
std::string fmtNum(std::int64_t n);

}  // namespace td::api
