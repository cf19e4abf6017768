/*
 * Keeps the group and closed periods behind the khatam page, refreshes them when the data revision
 * changes and closes the current period. A refresh replaces the two parts separately, redrawing
 * after each. Closing asks through the host, runs the request through runAction and then looks at
 * the returned period number to choose between a message and a refresh.
 */
#include "groups/group_khatam_state.h"

#include <algorithm>

#include "api/groups.h"
#include "api/khatam.h"
#include "core/attempt.h"

namespace td {

namespace {

// The close, keeping the number of the period it closed (params live in the frame, captures would not).
Task<void> closeInto(Auth auth, std::int64_t groupId, std::shared_ptr<std::optional<std::int64_t>> closed) {
  // If the request throws, the slot stays empty; closeCycle() reads that as no confirmed close.
  auto close = api::closeKhatamCycle(std::move(auth), groupId);
  *closed = co_await close;
}

}  // namespace

std::string periodTitle(const std::vector<api::KhatamCycle>& cycles) {
  if (cycles.empty()) return "Periode ini";
  std::int64_t last = cycles.front().cycleNumber;
  // The largest number counts, not the order or the amount: periods 2, 5 and 3 give "Periode
  // ke-6".
  for (const auto& c : cycles) last = std::max(last, c.cycleNumber);
  return "Periode ke-" + std::to_string(last + 1);
}

GroupKhatamScreenState::GroupKhatamScreenState(const AppContext& context, api::GroupDetail group,
                                               std::vector<api::KhatamCycle> cycles, GroupKhatamHost& host)
    : GroupActionsMixin(host, context.signals),
      auth_(context.auth),
      host_(host),
      g_(std::move(group)),
      cycles_(std::move(cycles)) {}

GroupKhatamScreenState::~GroupKhatamScreenState() { dispose(); }

void GroupKhatamScreenState::start() {
  revision_ = signals()->dataRevision.listen([this](const std::int64_t&) {
    if (shown()) spawn(refresh(), "[khatam]");
  });
}

void GroupKhatamScreenState::dispose() { revision_ = Subscription(); }

Task<void> GroupKhatamScreenState::refresh() {
  auto weak = live_.weak();
  // Copied before the first wait, so the second request does not depend on g_, which may be
  // replaced in between.
  const Auth auth = auth_;
  const std::int64_t id = g_.id;
  std::optional<api::GroupDetail> detail;
  // attempt() yields a false value on success. The token is tested before shown(), which would
  // otherwise be called on an object already gone.
  if (!co_await attempt(api::groupDetail(auth, id), detail) && weak && shown()) {
    g_ = std::move(*detail);
    host_.rebuild();
  }
  // A failed detail does not stop the history request; only the end of this object does.
  if (!weak) co_return;
  std::optional<std::vector<api::KhatamCycle>> history;
  if (!co_await attempt(api::fetchKhatamHistory(auth, id), history) && weak && shown()) {
    cycles_ = std::move(*history);
    host_.rebuild();
  }
}

std::optional<std::string> GroupKhatamScreenState::pagesLine() const {
  // With 120 of 604 pages done the line reads "120 dari 604 halaman tuntas"; without tasks there
  // is none, even if a total is set.
  if (g_.tugas.empty() || g_.pagesTotal <= 0) return std::nullopt;
  return std::to_string(g_.pagesDone) + " dari " + std::to_string(g_.pagesTotal) + " halaman tuntas";
}

Task<void> GroupKhatamScreenState::closeCycle() {
  if (busy()) co_return;
  auto weak = live_.weak();
  auto ask = host_.confirm("Semua " + std::to_string(g_.tugas.size()) +
                               " tugas aktif akan diarsipkan (masih bisa dibaca ulang) dan grup memulai periode "
                               "khatam baru. Ranking kebaikan tetap jalan.",
                           "Tutup periode", "Tutup periode khatam?");
  const bool yes = co_await ask;
  if (!yes || !weak) co_return;
  // Shared with the running action, so the slot outlives this object if the page closes during the
  // request.
  auto closed = std::make_shared<std::optional<std::int64_t>>();
  auto run = runAction([auth = auth_, id = g_.id, closed]() { return closeInto(auth, id, closed); },
                       std::string("Menutup periode\u2026"));
  co_await run;
  if (!weak || !shown()) co_return;
  if (*closed) {
    showMessage("Periode khatam #" + std::to_string(**closed) + " ditutup.");
  } else {
    // The service may have closed the period before the answer was lost: show what stands now,
    // or a second tap would close the next, empty period.
    auto again = refresh();
    co_await again;
  }
}

Task<void> GroupKhatamScreenState::openHistory() {
  auto open = host_.openHistory(g_.id, g_.khatamCount);
  co_await open;
}

}  // namespace td
