/*
 * Turns one assignment into the finished strings, colours and fraction the detail page shows, and
 * holds the tartil choice behind its switch. The view is computed once, when the state is
 * constructed, and nothing here changes it later. A switch change goes through setTartil, which
 * updates the choice, asks the host to redraw and then tells the callback.
 */
#include "groups/task_detail_state.h"

#include <algorithm>

#include "api/date_time.h"
#include "groups/group_actions.h"
#include "groups/group_tasks.h"
#include "mushaf/surah_names.h"
#include "share/share_card.h"

namespace td {

std::string dueText(const std::string& dueDate) {
  if (auto date = api::DateTime::parseIso(dueDate)) return fmtTanggalId(*date);
  return dueDate;
}

TaskDetailView taskDetailView(const api::TugasItem& task, const std::string& groupName, std::int64_t myId) {
  TaskDetailView v;
  v.heading = surahAyahLatin(task.surahStart, task.ayahStart, task.surahEnd, task.ayahEnd);
  std::string pages = "Halaman " + std::to_string(task.pageStart);
  if (task.pageEnd != task.pageStart) pages += "\u2013" + std::to_string(task.pageEnd);
  v.subtitle = pages + " \u00B7 " + groupName;
  if (task.selesai) {
    v.fraction = 1;
  } else {
    const double f = task.persen / 100;
    // persen 40 gives 0.4 and 130 is cut to 1; negative values give 0.
    v.fraction = f > 0 ? std::min(f, 1.0) : 0;  // NaN too
  }
  const bool gagal = task.status == "gagal";
  v.stateColor = gagal ? AppTheme::scheme().error : palette::green;
  v.percentLine = percentText(v.fraction * 100) + " \u00B7 " + std::to_string(task.halSelesai) + " dari " +
                  std::to_string(task.totalHal) + " halaman";
  // "gagal" is tested before selesai, so a task with both reads as past its deadline, while its
  // bar is still full and its button says "Baca ulang".
  if (gagal) {
    v.stateLine = "Lewat tenggat \u00B7 " + dueText(task.dueDate);
  } else if (task.selesai) {
    v.stateLine = "Selesai";
  } else {
    v.stateLine = "Tenggat " + dueText(task.dueDate);
  }
  v.stateIsError = gagal;
  if (task.note && !task.note->empty()) v.note = task.note;
  if (task.pembaca.size() >= 2) {
    for (const auto& r : task.pembaca) {
      const bool me = r.uid == myId;
      v.readers.push_back({me ? "Kamu" : r.name, me, me ? palette::green : hexToColor(r.color), percentText(r.persen)});
    }
  }
  if (task.tartilRequired) {
    v.tartilSubtitle = "Diwajibkan koordinator";
  } else if (!task.tartilPersen) {
    v.tartilSubtitle = "Cek tajwid saat membaca";
  } else {
    v.tartilSubtitle = "Cek tajwid \u00B7 terakhir " + std::to_string(*task.tartilPersen) + "% tepat";
  }
  // Unlike the state line, this choice ignores the status: an overdue task with persen 30 still
  // offers "Lanjut baca".
  if (task.selesai) {
    v.buttonLabel = "Baca ulang";
  } else if (task.persen > 0) {
    v.buttonLabel = "Lanjut baca";
  } else {
    v.buttonLabel = "Mulai baca";
  }
  return v;
}

TaskDetailScreenState::TaskDetailScreenState(api::TugasItem task, std::string groupName, std::int64_t myId,
                                             bool tartilOn, std::function<void(bool)> onTartilChanged,
                                             TaskDetailHost& host)
    : view_(taskDetailView(task, groupName, myId)),
      tartil_(tartilOn),
      onTartilChanged_(std::move(onTartilChanged)),
      host_(host) {}

void TaskDetailScreenState::setTartil(bool on) {
  // A redraw that sets the switch to the stored value and so calls back in here ends at this line,
  // without another redraw or callback.
  if (on == tartil_) return;
  if (tartilLocked()) {
    host_.rebuild();  // the koordinator decided it
    return;
  }
  // Stored before the redraw, which would otherwise put the switch back to the old value. The
  // callback cannot be empty here, because tartilLocked() has already returned for that case.
  tartil_ = on;
  host_.rebuild();
  onTartilChanged_(on);
}

}  // namespace td
