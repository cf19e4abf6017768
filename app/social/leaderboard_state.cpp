#include "social/leaderboard_state.h"

#include "api/base.h"
#include "core/errors.h"
#include "core/off_main.h"
#include "social/ranking_rows.h"

namespace td {

std::optional<OwnPlace> ownPlace(const std::vector<api::LeaderRow>& rows, std::optional<std::int64_t> myId) {
  if (!myId) return std::nullopt;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == *myId) return OwnPlace{i, static_cast<std::int64_t>(i) + 1};
  return std::nullopt;
}

LeaderLine leaderLine(const api::LeaderRow& row, bool tartil) {
  LeaderLine l;
  if (tartil) {
    l.subtitle = row.tartilLevelName.empty() ? "Mode Tartil" : "Tingkat " + row.tartilLevelName;
    l.goldSubtitle = true;
    l.value = api::fmtNum(row.tartil);
    l.valueLabel = "kata tartil";
  } else {
    l.subtitle = readingLine(row);
    l.value = api::fmtNum(row.kebaikan);
    l.valueLabel = "kebaikan";
    l.emblem = !row.levelName.empty();
  }
  return l;
}

std::string ownValueText(const api::LeaderRow& row, bool tartil) {
  return tartil ? api::fmtNum(row.tartil) + " kata tartil" : api::fmtNum(row.kebaikan) + " kebaikan";
}

std::string emptyText(bool tartil) {
  return tartil ? "Belum ada yang membaca dengan Mode Tartil.\nNyalakan saklarnya di kartu tugas."
                : "Belum ada yang menyelesaikan halaman.";
}

LeaderboardScreenState::LeaderboardScreenState(Auth auth, std::function<void()> onLogout, LeaderboardHost& host)
    : auth_(std::move(auth)),
      onLogout_(std::move(onLogout)),
      host_(host),
      rows_(std::make_shared<std::vector<api::LeaderRow>>()) {}

LeaderboardScreenState::~LeaderboardScreenState() = default;

void LeaderboardScreenState::reload() {
  ++generation_;
  pending_ = true;
  // The progress indicator hides the rows until the answer: they go now, on a worker (100,000 rows
  // take a while to free), rather than beside the new rows' first frame.
  if (!rows_->empty()) {
    if (rows_.use_count() == 1) runOnWorker([old = std::move(rows_)] {});
    rows_ = std::make_shared<std::vector<api::LeaderRow>>();
    ++rowsVersion_;
  }
  host_.rebuild();
  spawn(load(generation_, tartil_), "[leaderboard]");
}

void LeaderboardScreenState::selectKind(bool tartil) {
  tartil_ = tartil;
  reload();
}

Task<void> LeaderboardScreenState::load(std::uint64_t generation, bool tartil) {
  auto weak = live_.weak();
  std::vector<api::LeaderRow> rows;
  try {
    rows = co_await api::fetchLeaderboard(auth_, tartil);
  } catch (const Unauthorized&) {
    // An empty list until the logout, which comes once this frame is drawn (once, however many
    // requests were refused).
    if (weak && !loggingOut_) {
      loggingOut_ = true;
      host_.afterFrame(onLogout_);
    }
  } catch (...) {
    // Any other failure: the empty state of the kind, no error text.
  }
  if (!weak || generation != generation_) co_return;
  pending_ = false;
  auto old = std::move(rows_);
  rows_ = std::make_shared<std::vector<api::LeaderRow>>(std::move(rows));
  if (old.use_count() == 1 && !old->empty()) runOnWorker([old = std::move(old)] {});
  ++rowsVersion_;
  if (host_.shown()) host_.rebuild();
}

Task<void> LeaderboardScreenState::openProfile(std::size_t index) {
  if (index >= rows_->size()) co_return;
  co_await host_.openProfile((*rows_)[index].id);
}

}  // namespace td
