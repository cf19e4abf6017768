#pragma once
// The leaderboard tab's logic, without widgets: the kind shown, the latest request and its rows,
// the user's own place, and what a row says. The view (leaderboard_screen.h) is the host.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/models/assignments.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/screen_host.h"

namespace td {

class LeaderboardHost : public ui::ScreenHost {
public:
  // Pushes the public profile of `userId`; ends when it is closed.
  virtual Task<void> openProfile(std::int64_t userId) = 0;
  // Runs `fn` once the current frame has been drawn.
  virtual void afterFrame(std::function<void()> fn) = 0;
};

// The user's own row: its index in the rows and its rank (index + 1).
struct OwnPlace {
  std::size_t index = 0;
  std::int64_t rank = 0;
};

// The first row whose id is `myId`; none without an id or a match.
std::optional<OwnPlace> ownPlace(const std::vector<api::LeaderRow>& rows, std::optional<std::int64_t> myId);

// What one leaderboard row shows, per kind.
struct LeaderLine {
  std::string subtitle;  // "Tingkat …" / "Mode Tartil" or the reading line
  bool goldSubtitle = false;
  std::string value;       // fmtNum of the kind's count
  std::string valueLabel;  // "kata tartil" or "kebaikan"
  bool emblem = false;     // the level emblem after the name (never on "Tartil")
};
LeaderLine leaderLine(const api::LeaderRow& row, bool tartil);
// The own card's value: "1.234 kebaikan" or "1.234 kata tartil".
std::string ownValueText(const api::LeaderRow& row, bool tartil);
// The empty state's text of a kind.
std::string emptyText(bool tartil);

class LeaderboardScreenState {
public:
  LeaderboardScreenState(Auth auth, std::function<void()> onLogout, LeaderboardHost& host);
  ~LeaderboardScreenState();
  LeaderboardScreenState(const LeaderboardScreenState&) = delete;
  LeaderboardScreenState& operator=(const LeaderboardScreenState&) = delete;

  // Starts a request for the current kind; only the latest request's answer is shown.
  void reload();
  // Sets the kind and reloads, also when it is the kind shown.
  void selectKind(bool tartil);

  bool tartil() const { return tartil_; }
  bool pending() const { return pending_; }
  // The rows of the latest answer (empty after a failure).
  const std::vector<api::LeaderRow>& rows() const { return *rows_; }
  // Counts each new set of rows, so the view rebinds its list only then.
  std::uint64_t rowsVersion() const { return rowsVersion_; }
  // The stored own id, read anew at each call.
  std::optional<std::int64_t> myId() const { return auth_.userId(); }

  Task<void> openProfile(std::size_t index);

private:
  Task<void> load(std::uint64_t generation, bool tartil);

  Auth auth_;
  std::function<void()> onLogout_;
  LeaderboardHost& host_;
  bool tartil_ = false;
  bool pending_ = false;
  bool loggingOut_ = false;
  std::shared_ptr<std::vector<api::LeaderRow>> rows_;
  std::uint64_t rowsVersion_ = 0;
  std::uint64_t generation_ = 0;
  LiveToken live_;
};

}  // namespace td
