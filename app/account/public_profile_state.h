#pragma once
// Another user's public profile, without widgets: the one read per opening, its failure, and the
// texts the view shows. The view (public_profile_screen.h) is the host.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/models/profile.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/screen_host.h"

namespace td {

// The parts joined by " · ": "Lv <level> <levelName>" with a level name, "#<rank>" and
// "<kebaikan> kebaikan" with a rank above 0; empty when none applies.
std::string publicSummary(const api::PublicProfile& p);
// The four totals as (value, label), in order.
std::vector<std::pair<std::string, std::string>> publicTotals(const api::PublicProfile& p);
// Whether "Kirim pesan" is offered: an own id is stored and it is not the profile's.
bool offersMessage(std::optional<std::int64_t> ownId, std::int64_t profileId);

// The view's side of the screen: only the words every screen has.
using PublicProfileHost = ui::ScreenHost;

class PublicProfileScreenState {
public:
  PublicProfileScreenState(Auth auth, std::int64_t userId, PublicProfileHost& host);
  ~PublicProfileScreenState();
  PublicProfileScreenState(const PublicProfileScreenState&) = delete;
  PublicProfileScreenState& operator=(const PublicProfileScreenState&) = delete;

  // The one read; the view is rebuilt when it ends.
  Task<void> load();

  std::int64_t userId() const { return userId_; }
  bool loading() const { return loading_; }
  const std::optional<api::PublicProfile>& profile() const { return profile_; }
  // "Gagal memuat profil.\n<text>" after a failed read (a 401 too is only shown here).
  const std::optional<std::string>& error() const { return error_; }
  bool offersMessage() const;

private:
  Auth auth_;
  std::int64_t userId_;
  PublicProfileHost& host_;
  bool loading_ = true;
  std::optional<api::PublicProfile> profile_;
  std::optional<std::string> error_;
  LiveToken live_;
};

}  // namespace td
