/*
 * Fetches the user's reading data, tasks and rankings, and uploads what a session covered. Each
 * request follows one path: send, test the status, then parse, so a refused answer never reaches a
 * model. Sessions, assignments and rankings are parsed on a worker, the other answers where they
 * arrive. Failures surface as exceptions whose kind depends on the call: some are built by apiErr
 * from the answer, others from just the method, path and status.
 */
#include "api/base.h"

#include <memory>

#include "api/request.h"
#include "core/off_main.h"

namespace td::api {

using namespace json;

namespace {
std::string rangeQuery(int pageStart, int pageEnd) {
  return "?page_start=" + num(pageStart) + "&page_end=" + num(pageEnd);
}

// A ranking's answer is decoded and parsed on a worker: the body moves there, the rows come back
// in one piece.
Task<std::vector<LeaderRow>> parseOffMain(HttpResponse answer) {
  // Held by shared_ptr so the lambda can be copied without copying the body.
  auto shared = std::make_shared<HttpResponse>(std::move(answer));
  co_return co_await runOffMain<std::vector<LeaderRow>>([shared] { return parseLeaderRows(shared->text()); });
}
}  // namespace

Task<std::vector<PageProgress>> fetchPageProgress(Auth auth, int pageStart, int pageEnd) {
  auto r = co_await authGet(auth, "/me/progress" + rangeQuery(pageStart, pageEnd));
  if (r.status != 200) throw apiErr(r);
  co_return reqObjects<PageProgress>(answerObject(r), "pages");
}

Task<WordIds> fetchCoveredWordIds(Auth auth, int pageStart, int pageEnd) {
  auto r = co_await authGet(auth, "/me/covered" + rangeQuery(pageStart, pageEnd));
  if (r.status != 200) throw statusFailure("GET", "/me/covered", r.status);
  co_return req<IntList>(answerObject(r), "word_ids");
}

Task<WordIds> fetchWordIds(int pageStart, int pageEnd) {
  auto r = co_await net().get(serviceUrl("/words" + rangeQuery(pageStart, pageEnd)));
  if (r.status != 200) throw statusFailure("GET", "/words", r.status);
  co_return req<IntList>(answerObject(r), "word_ids");
}

Json coverageBody(const CoverageUpload& u) {
  Json b = Json::object();
  b["page_start"] = u.pageStart;
  b["page_end"] = u.pageEnd;
  b["voiced_ms"] = u.voicedMs;
  b["model_version"] = u.modelVersion;
  // Optional keys are left out rather than sent as null; a false `personal` is left out too.
  if (u.assignmentId) b["assignment_id"] = *u.assignmentId;
  if (u.personal) b["personal"] = true;
  Json hits = Json::array();
  for (const auto& h : u.hits) {
    Json e = Json::object();
    e["word_id"] = h.wordId;
    e["t_ms"] = h.tMs;
    // JSON has no NaN or infinity, so the value passes through finiteOrZero first.
    e["confidence"] = finiteOrZero(h.confidence);
    hits.push_back(std::move(e));
  }
  b["hits"] = std::move(hits);
  b["read_words"] = u.readWords;
  // The tajwid lists go out only under `tartil`; if it is false, entries in them are dropped
  // without a failure.
  if (u.tartil) {
    b["tartil"] = true;
    Json miss = Json::array();
    for (const auto& m : u.tajwidMiss) {
      Json e = Json::object();
      e["word_id"] = m.wordId;
      e["rule"] = m.rule;
      e["expect"] = m.expect;
      // Unlike the optional keys above, `got` is sent as an explicit null, so each miss has the
      // same five keys.
      e["got"] = m.got ? Json(*m.got) : Json(nullptr);
      e["score"] = finiteOrZero(m.score);
      miss.push_back(std::move(e));
    }
    b["tajwid_miss"] = std::move(miss);
    Json rules = Json::array();
    for (const auto& t : u.tajwidRules) {
      Json e = Json::object();
      e["rule"] = t.rule;
      e["total"] = t.total;
      e["ok_count"] = t.okCount;
      rules.push_back(std::move(e));
    }
    b["tajwid_rules"] = std::move(rules);
    // Left out when empty, while the two lists above are sent even as [].
    if (!u.tajwidFixed.empty()) b["tajwid_fixed"] = u.tajwidFixed;
  }
  b["client_uuid"] = u.clientUuid;
  b["final"] = u.final;
  if (u.wantStats) b["want_stats"] = true;
  return b;
}

Task<std::optional<MyStats>> uploadCoverage(Auth auth, CoverageUpload upload) {
  auto r = co_await authSendJson(auth, "POST", "/me/coverage", coverageBody(upload));
  if (r.status != 200) throw apiErr(r);
  Json a = answerObject(r);
  const Json* stats = find(a, "stats");
  // With a 200, absent stats or stats that aren't an object count as none, not as a failed upload.
  if (!stats || !stats->is_object()) co_return std::nullopt;
  co_return MyStats::fromJson(*stats);
}

Task<MyStats> fetchStats(Auth auth) {
  auto r = co_await authGet(auth, "/me/stats");
  if (r.status != 200) throw statusFailure("GET", "/me/stats", r.status);
  co_return MyStats::fromJson(answerObject(r));
}

Task<std::vector<SessionRecap>> fetchSessions(Auth auth) {
  auto r = co_await authGet(auth, "/me/sessions");
  if (r.status != 200) throw statusFailure("GET", "/me/sessions", r.status);
  // `r` is moved from here, so the status has to be tested before.
  auto shared = std::make_shared<HttpResponse>(std::move(r));
  co_return co_await runOffMain<std::vector<SessionRecap>>(
      [shared] { return reqObjects<SessionRecap>(answerObject(*shared), "sesi"); });
}

Task<Rapor> fetchRapor(Auth auth, std::int64_t sessionId) {
  auto r = co_await authGet(auth, "/me/sessions/" + num(sessionId) + "/rapor");
  if (r.status != 200) throw apiErr(r);
  co_return Rapor::fromJson(answerObject(r));
}

Task<std::vector<TugasGroup>> fetchAssignments(Auth auth) {
  auto r = co_await authGet(auth, "/me/assignments");
  // Tested before the general case, which would otherwise turn a 401 into a plain status failure.
  if (r.status == 401) throw Unauthorized();
  if (r.status != 200) throw statusFailure("GET", "/me/assignments", r.status);
  // Every group's tasks, as many as the body holds: parsed on a worker as the rankings are.
  auto shared = std::make_shared<HttpResponse>(std::move(r));
  co_return co_await runOffMain<std::vector<TugasGroup>>(
      [shared] { return reqObjects<TugasGroup>(answerObject(*shared), "grup"); });
}

Task<std::vector<LeaderRow>> fetchLeaderboard(Auth auth, bool tartil) {
  // Up to 100000 rows are asked for, and kLargeBodyLimit goes along as this call's own body limit.
  auto r = co_await authGet(auth, std::string("/leaderboard?limit=100000") + (tartil ? "&by=tartil" : ""),
                            kLargeBodyLimit);
  if (r.status == 401) throw Unauthorized();
  if (r.status != 200) throw statusFailure("GET", "/leaderboard", r.status);
  co_return co_await parseOffMain(std::move(r));
}

Task<std::vector<LeaderRow>> fetchGroupLeaderboard(Auth auth, std::int64_t groupId) {
  std::string path = "/groups/" + num(groupId) + "/leaderboard";
  auto r = co_await authGet(auth, path, kLargeBodyLimit);
  if (r.status == 401) throw Unauthorized();
  if (r.status != 200) throw statusFailure("GET", path, r.status);
  co_return co_await parseOffMain(std::move(r));
}

std::string fmtNum(std::int64_t n) {
  // Unsigned, so the most negative value has an absolute value too.
  std::uint64_t v = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::string digits = std::to_string(v);
  std::string out = n < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes in where the number of digits left is a multiple of three: 1234567 gets one at i
    // = 1 (6 left) and at i = 4 (3 left). The i > 0 test keeps 123456 from starting with a dot.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

}  // namespace td::api
