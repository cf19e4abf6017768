#pragma once
// A group's current khatam period, without widgets: what the group page passed, refreshed on every
// change of the data revision, and closing the period as a koordinator.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/groups.h"
#include "api/models/khatam.h"
#include "auth/auth.h"
#include "core/observable.h"
#include "core/task.h"
#include "groups/group_actions.h"

namespace td {

class GroupKhatamHost : public ui::ScreenHost {
public:
  virtual Task<bool> confirm(std::string message, std::string confirmLabel, std::string title) = 0;
  virtual Task<void> openHistory(std::int64_t groupId, std::int64_t khatamCount) = 0;
};

// "Periode ini" without closed periods, else "Periode ke-<largest number + 1>".
std::string periodTitle(const std::vector<api::KhatamCycle>& cycles);

class GroupKhatamScreenState : public GroupActionsMixin {
public:
  GroupKhatamScreenState(const AppContext& context, api::GroupDetail group, std::vector<api::KhatamCycle> cycles,
                         GroupKhatamHost& host);
  ~GroupKhatamScreenState() override;

  // Follows the data revision until disposed; loads nothing now.
  void start();
  void dispose();
  // The group's detail, then its history; each failure leaves its part as it was.
  Task<void> refresh();

  const api::GroupDetail& g() const { return g_; }
  const std::vector<api::KhatamCycle>& cycles() const { return cycles_; }
  std::string title() const { return periodTitle(cycles_); }
  // "<pages_done> dari <pages_total> halaman tuntas" for a group with tasks and pages.
  std::optional<std::string> pagesLine() const;
  bool showsHistory() const { return !cycles_.empty(); }
  std::string historySubtitle() const { return std::to_string(cycles_.size()) + " periode selesai"; }
  bool canClose() const { return g_.isKoordinator && !g_.tugas.empty(); }

  Task<void> closeCycle();
  Task<void> openHistory();

private:
  Auth auth_;
  GroupKhatamHost& host_;
  api::GroupDetail g_;
  std::vector<api::KhatamCycle> cycles_;
  Subscription revision_;
  LiveToken live_;
};

}  // namespace td
