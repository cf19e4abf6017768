#pragma once
// What the group page and its task sheet read of a group's tasks: the action each task offers the
// user, the titles and page texts, the shared progress, the filter, and the texts built from them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/groups.h"

namespace td {

enum class TaskAction { ambil, baca, bantu };

// "Ambil", "Baca", "Bantu" on a row; "Ambil tugas", "Baca", "Bantu baca" in the task sheet.
std::string actionLabel(TaskAction action);
std::string sheetActionLabel(TaskAction action);

// The first rule that holds: not a member → none; the user's claim → baca; full → none; readers →
// bantu; else ambil.
std::optional<TaskAction> actionFor(const api::GroupDetail& group, const api::GroupTask& task, std::int64_t myId);
// "Halaman 5" or "Halaman 5–7".
std::string taskPages(const api::GroupTask& task);
bool hasSurahRange(const api::GroupTask& task);
// The surah range when all four values are there, else the page text.
std::string taskTitle(const api::GroupTask& task);
// Each claim's "persen" weighted by its own pages, over the task's pages; 0..1.
double taskFrac(const api::GroupTask& task);
// The tasks that get a row: all for a non-member or with "Semua", else those with an action.
std::vector<const api::GroupTask*> shownTasks(const api::GroupDetail& group, bool onlyAvailable, std::int64_t myId);
// The text of a group without tasks.
std::string emptyTasksText(bool koordinator, bool cyclesKnown);
// "<anggota> anggota", with " · khatam <n> kali" from one khatam on.
std::string groupSubtitle(const api::GroupDetail& group);

std::string groupShareText(std::int64_t groupId);
std::string taskShareText(const api::GroupTask& task);
std::string deleteTaskMessage(const api::GroupTask& task);
std::string kickMessage(const api::Claimer& claim);

// A percentage rounded half away from zero, with "%": 49.5 → "50%".
std::string percentText(double persen);

}  // namespace td
