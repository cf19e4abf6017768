#pragma once
// The group ranking's logic, without widgets: the latest request, its rows or its failure, the
// podium and the list from the fourth place. The view (group_ranking_screen.h) is the host.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/assignments.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/screen_host.h"

namespace td {

class GroupRankingHost : public ui::ScreenHost {
public:
  // Pushes the public profile of `userId`; ends when it is closed.
  virtual Task<void> openProfile(std::int64_t userId) = 0;
};

// The podium's columns left to right: place 2, place 1, place 3, each the row's index when it exists.
std::array<std::optional<std::size_t>, 3> podiumColumns(std::size_t rowCount);

class GroupRankingScreenState {
public:
  GroupRankingScreenState(Auth auth, std::int64_t groupId, GroupRankingHost& host);
  GroupRankingScreenState(const GroupRankingScreenState&) = delete;
  GroupRankingScreenState& operator=(const GroupRankingScreenState&) = delete;

  // Starts the request; only the latest request's answer is shown.
  void reload();

  bool pending() const { return pending_; }
  // The failure's text form ("Exception: …"), an unauthorised answer included.
  const std::optional<std::string>& error() const { return error_; }
  const std::vector<api::LeaderRow>& rows() const { return rows_; }
  std::uint64_t rowsVersion() const { return rowsVersion_; }
  // Rows from the fourth place on (place = index + 4).
  std::size_t listCount() const { return rows_.size() > 3 ? rows_.size() - 3 : 0; }
  bool isOwn(const api::LeaderRow& row) const;

  Task<void> openProfile(const api::LeaderRow& row);

private:
  Task<void> load(std::uint64_t generation);

  Auth auth_;
  std::int64_t groupId_;
  GroupRankingHost& host_;
  bool pending_ = false;
  std::optional<std::string> error_;
  std::vector<api::LeaderRow> rows_;
  std::uint64_t rowsVersion_ = 0;
  std::uint64_t generation_ = 0;
  LiveToken live_;
};

}  // namespace td
