#pragma once
// The group page's sheet of one task: title, note, readers with their level and progress, and the
// user's choices (share, leave, delete, remove a reader, the row's action). It changes nothing
// itself: it closes with the choice, which the group page carries out.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/groups.h"
#include "groups/group_tasks.h"

namespace td {

// The name of a reading level, the level taken into 1..17.
std::string levelName(std::int64_t level);

struct TaskSheetReader {
  api::Claimer claim;
  std::string name;                    // "Kamu" for the user's own claim
  std::optional<std::string> percent;  // "50%", none without "persen"
};

// What the sheet shows, fixed when it opens.
struct TaskSheetModel {
  std::string title;
  std::optional<std::string> pages;  // under the title, for a surah task
  std::optional<std::string> note;
  std::vector<TaskSheetReader> readers;
  std::optional<std::string> noReaders;  // "Belum ada pembaca", for a member
  bool kick = false;                     // "Keluarkan" on every reader's row (koordinator)
  bool unclaim = false;                  // "Lepas klaim"
  bool remove = false;                   // "Hapus tugas" (koordinator)
  std::optional<std::string> action;     // the filled button's label
};

TaskSheetModel taskSheetModel(const api::GroupDetail& group, const api::GroupTask& task,
                              std::optional<TaskAction> action, bool hasClaim, std::int64_t myId);

// The sheet's result: "share", "unclaim", "delete", "action", or "kick" with the claim to remove.
struct TaskSheetChoice {
  std::string kind;
  std::optional<api::Claimer> claim;
};

class TaskSheet : public Gtk::Box {
public:
  // `choose` closes the sheet with a choice.
  TaskSheet(TaskSheetModel model, std::function<void(TaskSheetChoice)> choose);
  const TaskSheetModel& model() const { return model_; }
  Gtk::Label& titleLabel() { return *title_; }
  const std::vector<Gtk::Label*>& readerNames() const { return names_; }
  const std::vector<Gtk::Button*>& kickButtons() const { return kicks_; }
  Gtk::Button& shareButton() { return *share_; }
  Gtk::Button* unclaimButton() { return unclaim_; }
  Gtk::Button* deleteButton() { return delete_; }
  Gtk::Button* actionButton() { return action_; }

private:
  TaskSheetModel model_;
  std::function<void(TaskSheetChoice)> choose_;
  Gtk::Label* title_ = nullptr;
  std::vector<Gtk::Label*> names_;
  std::vector<Gtk::Button*> kicks_;
  Gtk::Button* share_ = nullptr;
  Gtk::Button* unclaim_ = nullptr;
  Gtk::Button* delete_ = nullptr;
  Gtk::Button* action_ = nullptr;
};

}  // namespace td
