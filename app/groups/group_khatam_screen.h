#pragma once
// "Periode khatam": the group's current period (title, percentage, bar, pages), its three totals,
// the row to the history of closed periods and, for a koordinator of a group with tasks, closing
// the period. A thin view over GroupKhatamScreenState.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>
#include <vector>

#include "api/models/groups.h"
#include "api/models/khatam.h"
#include "core/liveness.h"
#include "groups/group_khatam_state.h"
#include "ui/app_context.h"
#include "ui/busy_overlay.h"
#include "ui/keys.h"
#include "ui/kit.h"

namespace td {

class GroupKhatamScreen : public Gtk::Box, private GroupKhatamHost {
public:
  GroupKhatamScreen(const AppContext& context, api::GroupDetail group, std::vector<api::KhatamCycle> cycles);
  ~GroupKhatamScreen() override;
  GroupKhatamScreenState& state() { return *state_; }
  const api::GroupDetail& group() const { return state_->g(); }
  const std::vector<api::KhatamCycle>& cycles() const { return state_->cycles(); }

  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label& percentLabel() { return *percent_; }
  Gtk::Label* pagesLabel() { return pages_; }
  const std::vector<ui::TdStatBox*>& statBoxes() const { return stats_; }
  ui::TdRow* historyRow() { return historyRow_; }
  Gtk::Button* closeButton() { return close_; }
  ui::BusyOverlay& busyOverlay() { return *overlay_; }

private:
  // GroupKhatamHost
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
  Task<bool> confirm(std::string message, std::string confirmLabel, std::string title) override;
  Task<void> openHistory(std::int64_t groupId, std::int64_t khatamCount) override;

  AppContext context_;
  std::unique_ptr<GroupKhatamScreenState> state_;
  Gtk::Box* column_ = nullptr;
  ui::BusyOverlay* overlay_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* percent_ = nullptr;
  Gtk::Label* pages_ = nullptr;
  std::vector<ui::TdStatBox*> stats_;
  ui::TdRow* historyRow_ = nullptr;
  Gtk::Button* close_ = nullptr;
  // Each rebuild makes the controls anew: the keyboard stays on the one it was on; once closing has
  // taken the close button away (its tasks archived), it goes to the history the period went to.
  ui::FocusKeeper focusKeeper_{*this};
  LiveToken live_;
};

}  // namespace td
