/*
 * Derives what the group screens show of tasks from the model structs passed in; nothing is kept
 * between calls. taskTitle falls back on taskPages, and the share and delete texts are built on
 * taskTitle, so a change to the title wording reaches them too. shownTasks filters through
 * actionFor, so the filter and the offered action follow one rule.
 */
#include "groups/group_tasks.h"

#include <algorithm>
#include <cmath>

#include "core/whole_number.h"
#include "mushaf/surah_names.h"
#include "net/net.h"

namespace td {

namespace {
constexpr const char* kEnDash = "\u2013";
}

std::string actionLabel(TaskAction action) {
  switch (action) {
    case TaskAction::ambil: return "Ambil";
    case TaskAction::baca: return "Baca";
    case TaskAction::bantu: return "Bantu";
  }
  return "";
}

std::string sheetActionLabel(TaskAction action) {
  switch (action) {
    case TaskAction::ambil: return "Ambil tugas";
    case TaskAction::baca: return "Baca";
    case TaskAction::bantu: return "Bantu baca";
  }
  return "";
}

std::optional<TaskAction> actionFor(const api::GroupDetail& group, const api::GroupTask& task, std::int64_t myId) {
  if (!group.isMember) return std::nullopt;
  // Tested before full, so a reader keeps baca in a task that has no room left for others.
  if (task.claimerOf(myId)) return TaskAction::baca;
  if (task.full) return std::nullopt;
  if (task.claimed()) return TaskAction::bantu;
  return TaskAction::ambil;
}

std::string taskPages(const api::GroupTask& task) {
  std::string out = "Halaman " + std::to_string(task.pageStart);
  if (task.pageEnd != task.pageStart) out += kEnDash + std::to_string(task.pageEnd);
  return out;
}

bool hasSurahRange(const api::GroupTask& task) {
  // Presence check for the four values that taskTitle dereferences right after it.
  return task.surahStart && task.ayahStart && task.surahEnd && task.ayahEnd;
}

std::string taskTitle(const api::GroupTask& task) {
  if (!hasSurahRange(task)) return taskPages(task);
  return surahAyahLatin(*task.surahStart, *task.ayahStart, *task.surahEnd, *task.ayahEnd);
}

double taskFrac(const api::GroupTask& task) {
  const double total = static_cast<double>(task.pageEnd - task.pageStart + 1);
  // A reversed page range gives a total of 0 or less and would spoil the division below.
  if (total <= 0 || task.claimers.empty()) return 0;
  double sum = 0;
  // Task pages 1–10 with one claim on 1–4 at 50 and one on 5–10 at 100 give 50 × 4 + 100 × 6 =
  // 800, then 800 / 10 / 100 = 0.8. A claim without a percentage counts as 0.
  for (const auto& c : task.claimers) sum += c.persen.value_or(0) * static_cast<double>(c.pageEnd - c.pageStart + 1);
  const double f = sum / total / 100;
  // The negated test also catches NaN, which std::min below would pass through.
  if (!(f > 0)) return 0;
  return std::min(f, 1.0);
}

std::vector<const api::GroupTask*> shownTasks(const api::GroupDetail& group, bool onlyAvailable, std::int64_t myId) {
  // The pointers refer into group.tugas, so they hold only while that group lives and its task
  // list is not changed.
  std::vector<const api::GroupTask*> out;
  for (const auto& t : group.tugas)
    if (!group.isMember || !onlyAvailable || actionFor(group, t, myId)) out.push_back(&t);
  return out;
}

std::string emptyTasksText(bool koordinator, bool cyclesKnown) {
  if (!cyclesKnown) return "Belum ada tugas baca.";
  if (koordinator) return "Mulai periode khatam baru dengan membuat tugas.";
  return "Tunggu koordinator membuat tugas baru.";
}

std::string groupSubtitle(const api::GroupDetail& group) {
  std::string out = std::to_string(group.anggota) + " anggota";
  if (group.khatamCount > 0) out += " \u00B7 khatam " + std::to_string(group.khatamCount) + " kali";
  return out;
}

std::string groupShareText(std::int64_t groupId) {
  return "Ikut khatam bareng di grup ngaji Tadarima \U0001F4D6\n" + baseUrl() + "/g/" + std::to_string(groupId);
}

std::string taskShareText(const api::GroupTask& task) {
  return "Tugas baca di Tadarima: " + taskTitle(task) + " \U0001F4D6\n" + baseUrl() + "/t/" + std::to_string(task.id);
}

std::string deleteTaskMessage(const api::GroupTask& task) {
  return "Tugas " + taskTitle(task) + " (" + taskPages(task) + ") akan dihapus. Klaim di dalamnya ikut hilang.";
}

std::string kickMessage(const api::Claimer& claim) {
  return claim.name + " akan dikeluarkan dari tugas ini. Jatah bacaannya (Halaman " + std::to_string(claim.pageStart) +
         kEnDash + std::to_string(claim.pageEnd) + ") kembali terbuka untuk orang lain.";
}

std::string percentText(double persen) { return std::to_string(roundedWhole(persen)) + "%"; }

}  // namespace td
