#include "personal/khataman.h"

#include <set>
#include <utility>

#include "api/personal.h"
#include "personal/khataman_screen.h"

namespace td {

namespace {

using CycleKey = std::pair<std::int64_t, std::int64_t>;  // user, cycle

// Cycles whose celebration is under way, and those the service took as celebrated, in this run.
std::set<CycleKey>& underWay() {
  static std::set<CycleKey> keys;
  return keys;
}
std::set<CycleKey>& marked() {
  static std::set<CycleKey> keys;
  return keys;
}

}  // namespace

Task<void> maybeShowKhataman(ScreenContext context, AppContext app, api::NgajiSendiri ngaji) {
  if (!ngaji.baruKhatam) co_return;
  const Auth& auth = app.auth;
  const std::int64_t cycle = *ngaji.baruKhatam;
  const CycleKey key{auth.userId().value_or(-1), cycle};
  if (underWay().count(key) || marked().count(key)) co_return;
  underWay().insert(key);
  std::optional<std::int64_t> hari;
  for (const auto& k : ngaji.riwayat) {
    if (k.n == cycle) {
      hari = k.hari;
      break;
    }
  }
  try {
    auto mark = api::markNgajiCelebrated(auth, cycle);
    co_await mark;
    marked().insert(key);
  } catch (...) {
    // Shown anyway; the next load that still names the cycle shows it again.
  }
  ui::Navigator* nav = context.shown() ? context.navigator() : nullptr;
  if (nav) {
    ui::InstantRoute<> route([share = app.share, cycle, hari](ui::Navigator&) {
      return std::make_unique<KhatamanScreen>(share, cycle, hari);
    });
    auto shown = nav->push(std::move(route));
    co_await shown;
  }
  underWay().erase(key);
}

}  // namespace td
