#pragma once
// Reading groups: search, creation, the group page, joining, photo, members and managers, tasks
// (added, divided by the service, deleted), claims, other readers' coverage and a task's group.
// Every non-200 answer is the service error (apiErr) unless a line says otherwise.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/groups.h"
#include "auth/auth.h"
#include "core/task.h"

namespace td::api {

Task<std::vector<GroupSummary>> searchGroups(Auth auth, std::string query);
// The new group's id.
Task<std::int64_t> createGroup(Auth auth, std::string name, std::string description);
Task<GroupDetail> groupDetail(Auth auth, std::int64_t groupId);
Task<void> joinGroup(Auth auth, std::int64_t groupId);
// The new picture's URL. A media type that does not parse fails before anything is sent.
Task<std::string> setGroupPhoto(Auth auth, std::int64_t groupId, std::string bytes, std::string mediaType,
                                std::string fileName);
Task<std::vector<GroupMemberLite>> fetchGroupMembers(Auth auth, std::int64_t groupId);
Task<void> promoteGroupManager(Auth auth, std::int64_t groupId, std::int64_t userId);
Task<void> removeGroupManager(Auth auth, std::int64_t groupId, std::int64_t userId);

// A task to add: by pages, or by surah and ayah when a surah start is given.
struct NewGroupTask {
  bool tartil = false;
  std::optional<std::string> note;
  std::optional<std::string> dueDate;
  std::optional<std::int64_t> pageStart, pageEnd;
  std::optional<std::int64_t> surahStart, ayahStart, surahEnd, ayahEnd;
};
Json groupTaskBody(const NewGroupTask& task);
Task<void> addGroupTask(Auth auth, std::int64_t groupId, NewGroupTask task);
// "due_date" only when `dueDate` is not empty.
Json autoDivideBody(std::int64_t parts, bool replace, const std::string& dueDate);
Task<AutoDivideResult> autoDivideTasks(Auth auth, std::int64_t groupId, std::int64_t parts, bool replace,
                                       std::string dueDate);
Task<void> deleteGroupTask(Auth auth, std::int64_t groupId, std::int64_t taskId);

Task<void> claimTask(Auth auth, std::int64_t taskId, std::int64_t pageStart, std::int64_t pageEnd);
Task<void> unclaimTask(Auth auth, std::int64_t taskId);
Task<void> kickClaim(Auth auth, std::int64_t taskId, std::int64_t userId);
// Non-200: the plain failure "GET /tasks/covered → <status>".
Task<TaskCovered> fetchTaskCovered(Auth auth, std::int64_t taskId, int pageStart, int pageEnd);
// None on any status but 200 and when "group_id" is neither an integer nor a decimal text.
Task<std::optional<std::int64_t>> fetchTaskGroupId(Auth auth, std::int64_t taskId);

}  // namespace td::api
