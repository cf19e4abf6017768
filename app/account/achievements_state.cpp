/*
 * Reads the achievements once and keeps either the result or an error text; a weak token taken
 * before the wait lets load() end without touching members once the destructor has killed it.
 */
#include "account/achievements_state.h"

#include "api/profile.h"
#include "core/attempt.h"
#include "core/errors.h"

namespace td {

AchievementsScreenState::AchievementsScreenState(Auth auth, AchievementsHost& host)
    : auth_(std::move(auth)), host_(host) {}

AchievementsScreenState::~AchievementsScreenState() { live_.kill(); }

Task<void> AchievementsScreenState::load() {
  auto weak = live_.weak();
  std::optional<api::Achievements> achievements;
  const auto failure = co_await attempt(api::fetchAchievements(auth_), achievements);
  if (!weak) co_return;
  if (failure) {
    error_ = "Gagal memuat.\n" + errorText(failure);
  } else {
    achievements_ = std::move(achievements);
  }
  if (host_.shown()) host_.rebuild();
}

}  // namespace td
