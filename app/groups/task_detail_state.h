#pragma once
// The task detail's logic, without widgets: the page's texts and colours, and the "Mode Tartil"
// choice. It starts nothing itself: reading and deleting close the page with "read" or "delete",
// and the home tab does the rest.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/models/assignments.h"
#include "ui/screen_host.h"
#include "ui/theme.h"

namespace td {

struct TaskDetailReader {
  std::string name;  // "Kamu" for the user
  bool me = false;
  Color dot;
  std::string percent;
};

// The texts and colours of the page, without a display.
struct TaskDetailView {
  std::string heading;      // the surah range
  std::string subtitle;     // page text · group
  double fraction = 0;      // 1 when finished, else persen / 100 in 0..1
  Color stateColor;         // error red for "gagal", else green
  std::string percentLine;  // "<p>% · <hal_selesai> dari <total_hal> halaman"
  std::string stateLine;
  bool stateIsError = false;
  std::optional<std::string> note;
  std::vector<TaskDetailReader> readers;  // only with at least two readers
  std::string tartilSubtitle;
  std::string buttonLabel;
};

// The due date as "Senin, 7 Mar 2026" when it reads as a date, else the text as it came.
std::string dueText(const std::string& dueDate);
TaskDetailView taskDetailView(const api::TugasItem& task, const std::string& groupName, std::int64_t myId);

// The view's side of the page.
class TaskDetailHost : public ui::ScreenHost {
public:
  // Closes the page with "read" or "delete".
  virtual void close(std::string result) = 0;
};

class TaskDetailScreenState {
public:
  // An empty onTartilChanged is the task that requires tartil: the choice cannot change then.
  TaskDetailScreenState(api::TugasItem task, std::string groupName, std::int64_t myId, bool tartilOn,
                        std::function<void(bool)> onTartilChanged, TaskDetailHost& host);

  const TaskDetailView& view() const { return view_; }
  bool tartil() const { return tartil_; }
  bool tartilLocked() const { return !onTartilChanged_; }
  // The switch moved: taken and handed on, or (required tartil) the view shows the old value again.
  void setTartil(bool on);
  void read() { host_.close("read"); }
  void remove() { host_.close("delete"); }

private:
  TaskDetailView view_;
  bool tartil_;
  std::function<void(bool)> onTartilChanged_;
  TaskDetailHost& host_;
};

}  // namespace td
