/*
 * Turns calls into HTTP requests against group and task paths, and their answers into models. The
 * functions share one course: build the path, await the request, turn a status other than 200 into
 * an exception, then read the JSON object; calls without a result leave the status check to
 * expectOk(). The group page and the member list are parsed through runOffMain. fetchTaskGroupId()
 * differs and returns none instead of throwing on a bad status.
 */
#include "api/groups.h"

#include <charconv>
#include <memory>

#include "api/request.h"
#include "core/off_main.h"

namespace td::api {

using namespace json;

namespace {

// Awaits a request the caller has already built and drops the body. The test is for 200 exactly,
// so a 201 or 204 throws too.
Task<void> expectOk(Task<HttpResponse> request) {
  auto r = co_await request;
  if (r.status != 200) throw apiErr(r);
}

std::string groupPath(std::int64_t groupId) { return "/groups/" + num(groupId); }

// Reads a whole signed decimal. from_chars takes a minus but not a plus, hence the strip: "+12"
// gives 12, while "", "12a" and a number beyond 64 bits give none.
std::optional<std::int64_t> decimal(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

Task<std::vector<GroupSummary>> searchGroups(Auth auth, std::string query) {
  // Encoded so that a space or & in the query stays part of q.
  auto r = co_await authGet(auth, "/groups/search?q=" + encodeQueryComponent(query));
  if (r.status != 200) throw apiErr(r);
  co_return reqObjects<GroupSummary>(answerObject(r), "groups");
}

Task<std::int64_t> createGroup(Auth auth, std::string name, std::string description) {
  Json body = Json::object();
  body["name"] = name;
  body["description"] = description;
  auto r = co_await authSendJson(auth, "POST", "/groups", body);
  if (r.status != 200) throw apiErr(r);
  co_return req<Int>(answerObject(r), "id");
}

Task<GroupDetail> groupDetail(Auth auth, std::int64_t groupId) {
  auto r = co_await authGet(auth, groupPath(groupId));
  if (r.status != 200) throw apiErr(r);
  // As many tasks as the group has (one per page and more): parsed on a worker.
  auto shared = std::make_shared<HttpResponse>(std::move(r));
  // The lambda shares ownership of the response, so the body outlives the hand-over to the worker
  // and copying the lambda does not copy it.
  co_return co_await runOffMain<GroupDetail>([shared] { return GroupDetail::fromJson(answerObject(*shared)); });
}

Task<void> joinGroup(Auth auth, std::int64_t groupId) {
  co_await expectOk(authPostEmpty(auth, groupPath(groupId) + "/join"));
}

Task<std::string> setGroupPhoto(Auth auth, std::int64_t groupId, std::string bytes, std::string mediaType,
                                std::string fileName) {
  std::string type = parseMediaType(mediaType);
  std::vector<MultipartPart> parts{{"file", std::move(bytes), std::move(fileName), std::move(type)}};
  // Sent through net() directly, so the full URL and the auth header are supplied here.
  auto r = co_await net().postMultipart(serviceUrl(groupPath(groupId) + "/photo"), auth.authHeader(), std::move(parts));
  if (r.status != 200) throw apiErr(r);
  co_return req<Text>(answerObject(r), "photo_url");
}

Task<std::vector<GroupMemberLite>> fetchGroupMembers(Auth auth, std::int64_t groupId) {
  auto r = co_await authGet(auth, groupPath(groupId) + "/members");
  if (r.status != 200) throw apiErr(r);
  auto shared = std::make_shared<HttpResponse>(std::move(r));
  co_return co_await runOffMain<std::vector<GroupMemberLite>>(
      [shared] { return objectsOr<GroupMemberLite>(answerObject(*shared), "members"); });
}

Task<void> promoteGroupManager(Auth auth, std::int64_t groupId, std::int64_t userId) {
  co_await expectOk(authPostEmpty(auth, groupPath(groupId) + "/managers/" + num(userId)));
}

Task<void> removeGroupManager(Auth auth, std::int64_t groupId, std::int64_t userId) {
  co_await expectOk(authDelete(auth, groupPath(groupId) + "/managers/" + num(userId)));
}

// A surah start chooses the surah form, and page values are then ignored. Missing values are sent
// as null, except tartil_required, which is left out when false.
Json groupTaskBody(const NewGroupTask& t) {
  auto orNull = [](const auto& v) { return v ? Json(*v) : Json(nullptr); };
  Json b = Json::object();
  b["note"] = orNull(t.note);
  if (t.tartil) b["tartil_required"] = true;
  if (!t.surahStart) {
    b["page_start"] = orNull(t.pageStart);
    b["page_end"] = orNull(t.pageEnd);
  } else {
    b["surah_start"] = *t.surahStart;
    b["ayah_start"] = orNull(t.ayahStart);
    // The end falls back to the start: surah 2, ayah 5 without an end gives surah_end 2 and
    // ayah_end 5, a single ayah. Without ayahs both ayah keys are null.
    b["surah_end"] = t.surahEnd ? *t.surahEnd : *t.surahStart;
    b["ayah_end"] = t.ayahEnd ? Json(*t.ayahEnd) : orNull(t.ayahStart);
  }
  b["due_date"] = orNull(t.dueDate);
  return b;
}

Task<void> addGroupTask(Auth auth, std::int64_t groupId, NewGroupTask task) {
  co_await expectOk(authSendJson(auth, "POST", groupPath(groupId) + "/tasks", groupTaskBody(task)));
}

Json autoDivideBody(std::int64_t parts, bool replace, const std::string& dueDate) {
  Json b = Json::object();
  b["parts"] = parts;
  b["replace"] = replace;
  if (!dueDate.empty()) b["due_date"] = dueDate;
  return b;
}

Task<AutoDivideResult> autoDivideTasks(Auth auth, std::int64_t groupId, std::int64_t parts, bool replace,
                                       std::string dueDate) {
  auto r = co_await authSendJson(auth, "POST", groupPath(groupId) + "/tasks/auto",
                                 autoDivideBody(parts, replace, dueDate));
  if (r.status != 200) throw apiErr(r);
  Json a = answerObject(r);
  co_return AutoDivideResult{get<NumInt>(a, "created", 0), get<NumInt>(a, "removed", 0)};
}

Task<void> deleteGroupTask(Auth auth, std::int64_t groupId, std::int64_t taskId) {
  co_await expectOk(authDelete(auth, groupPath(groupId) + "/tasks/" + num(taskId)));
}

// Claims are addressed by task id alone, without the group path that adding and deleting a task
// use.
Task<void> claimTask(Auth auth, std::int64_t taskId, std::int64_t pageStart, std::int64_t pageEnd) {
  Json body = Json::object();
  body["page_start"] = pageStart;
  body["page_end"] = pageEnd;
  co_await expectOk(authSendJson(auth, "POST", "/tasks/" + num(taskId) + "/claim", body));
}

Task<void> unclaimTask(Auth auth, std::int64_t taskId) {
  co_await expectOk(authDelete(auth, "/tasks/" + num(taskId) + "/claim"));
}

// The same path as unclaimTask() with the user's id appended.
Task<void> kickClaim(Auth auth, std::int64_t taskId, std::int64_t userId) {
  co_await expectOk(authDelete(auth, "/tasks/" + num(taskId) + "/claim/" + num(userId)));
}

Task<TaskCovered> fetchTaskCovered(Auth auth, std::int64_t taskId, int pageStart, int pageEnd) {
  auto r = co_await authGet(auth, "/tasks/" + num(taskId) + "/covered?page_start=" + num(pageStart) +
                                      "&page_end=" + num(pageEnd));
  // The failure names a fixed path, so its text does not vary with the task or the pages.
  if (r.status != 200) throw statusFailure("GET", "/tasks/covered", r.status);
  Json a = answerObject(r);
  TaskCovered c;
  c.mine = intList(req<List>(a, "mine"), "mine");
  c.others = reqObjects<ReaderCoverage>(a, "others");
  co_return c;
}

Task<std::optional<std::int64_t>> fetchTaskGroupId(Auth auth, std::int64_t taskId) {
  auto r = co_await authGet(auth, "/public/tasks/" + num(taskId));
  if (r.status != 200) co_return std::nullopt;
  Json a = answerObject(r);
  const Json* id = find(a, "group_id");
  if (!id || id->is_null()) co_return std::nullopt;
  if (id->is_number_integer()) co_return Int::read(*id, "group_id");
  // A value that is not a JSON integer is taken as text and must be a decimal throughout: "42"
  // gives 42, "4x" none.
  co_return decimal(plainText(*id));
}

}  // namespace td::api
