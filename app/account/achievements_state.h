#pragma once
// The logic of the pages drawn from the user's achievements (badges, levels), without widgets: the
// one read per opening and its failure. The pages' common frame (achievements_page.h) is the host.
#include <optional>
#include <string>

#include "api/models/profile.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/screen_host.h"

namespace td {

// The view's side of the pages: only the words every screen has.
using AchievementsHost = ui::ScreenHost;

class AchievementsScreenState {
public:
  AchievementsScreenState(Auth auth, AchievementsHost& host);
  ~AchievementsScreenState();
  AchievementsScreenState(const AchievementsScreenState&) = delete;
  AchievementsScreenState& operator=(const AchievementsScreenState&) = delete;

  // The read; the view is rebuilt when it ends.
  Task<void> load();

  const std::optional<api::Achievements>& achievements() const { return achievements_; }
  // "Gagal memuat.\n<text>": the full text form, prefix and all.
  const std::optional<std::string>& error() const { return error_; }

private:
  Auth auth_;
  AchievementsHost& host_;
  std::optional<api::Achievements> achievements_;
  std::optional<std::string> error_;
  LiveToken live_;
};

}  // namespace td
