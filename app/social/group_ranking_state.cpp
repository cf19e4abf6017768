/*
 * Fetches a group's ranking and keeps the rows or the failure for the host, numbering each request
 * so that an answer overtaken by a later reload() is dropped.
 */
#include "social/group_ranking_state.h"

#include "api/base.h"
#include "core/errors.h"

namespace td {

std::array<std::optional<std::size_t>, 3> podiumColumns(std::size_t n) {
  std::array<std::optional<std::size_t>, 3> c;
  if (n >= 2) c[0] = 1;
  if (n >= 1) c[1] = 0;
  if (n >= 3) c[2] = 2;
  return c;
}

GroupRankingScreenState::GroupRankingScreenState(Auth auth, std::int64_t groupId, GroupRankingHost& host)
    : auth_(std::move(auth)), groupId_(groupId), host_(host) {}

void GroupRankingScreenState::reload() {
  ++generation_;
  pending_ = true;
  host_.rebuild();
  spawn(load(generation_), "[group-ranking]");
}

Task<void> GroupRankingScreenState::load(std::uint64_t generation) {
  auto weak = live_.weak();
  std::vector<api::LeaderRow> rows;
  std::optional<std::string> error;
  try {
    rows = co_await api::fetchGroupLeaderboard(auth_, groupId_);
  } catch (...) {
    // Shown with its prefix; a 401 is a failure like any other here.
    error = errorText(std::current_exception());
  }
  // The token is tested first, since generation_ is itself a member.
  if (!weak || generation != generation_) co_return;
  pending_ = false;
  error_ = std::move(error);
  // Empty after a failure, so the earlier ranking goes too. The version moves then as well, which
  // makes the host bind again.
  rows_ = std::move(rows);
  ++rowsVersion_;
  if (host_.shown()) host_.rebuild();
}

bool GroupRankingScreenState::isOwn(const api::LeaderRow& row) const {
  auto me = auth_.userId();
  // Without a stored id no row is the user's own.
  return me && row.id == *me;
}

Task<void> GroupRankingScreenState::openProfile(const api::LeaderRow& row) { co_await host_.openProfile(row.id); }

}  // namespace td
