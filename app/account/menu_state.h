#pragma once
// The "Saya" tab's logic, without widgets: the header's photo, and one build of the tab (the stored
// name, the totals, the personal reading), each read anew; a later build's reads decide.
#include <cstdint>
#include <optional>
#include <string>

#include "api/models/reading.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/observable.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/screen_host.h"

namespace td {

// Counted up each time the profile screen opened from the menu closes; every avatar then reads the
// profile again. Nothing resets it.
inline Observable<std::int64_t> avatarRev{0};

class MenuAvatarState {
public:
  MenuAvatarState(Auth auth, ui::ScreenHost& host);
  ~MenuAvatarState();
  // The first load, then one per change of avatarRev.
  void start();
  Task<void> load();
  const std::optional<std::string>& photoUrl() const { return photoUrl_; }

private:
  Auth auth_;
  ui::ScreenHost& host_;
  std::optional<std::string> photoUrl_;
  Subscription rev_;
  LiveToken live_;
};

class MenuScreenState {
public:
  struct Ngaji {
    std::int64_t khatamSelesai = 0;
    std::int64_t cycleNumber = 0;
  };

  MenuScreenState(AppContext context, ui::ScreenHost& host);

  // One build of the tab: the stored name, a new statistics read (the first build shows lastStats
  // meanwhile, later ones what they showed), a new personal-reading read.
  void build();
  std::uint64_t builds() const { return builds_; }

  const std::string& name() const { return name_; }
  const std::optional<api::MyStats>& stats() const { return stats_; }
  const std::optional<Ngaji>& ngaji() const { return ngaji_; }

  std::string title() const { return name_.empty() ? "Profil" : name_; }
  // "Lv <level> <levelName>" and " · #<rank>" when there is one; none without statistics or with an
  // empty level name.
  std::optional<std::string> levelLine() const;
  std::string ngajiSubtitle() const;
  static std::string notifSubtitle(std::int64_t unread);
  // The count, "99+" from 100; none below 1.
  static std::optional<std::string> pillText(std::int64_t unread);

private:
  Task<void> readStats(std::uint64_t build);
  Task<void> readNgaji(std::uint64_t build);
  void changed() { host_.rebuild(); }

  AppContext context_;
  ui::ScreenHost& host_;
  std::uint64_t builds_ = 0;
  std::string name_;
  std::optional<api::MyStats> stats_;
  std::optional<Ngaji> ngaji_;
  LiveToken live_;
};

}  // namespace td
