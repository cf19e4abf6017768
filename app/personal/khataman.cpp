#include "personal/khataman.h"

#include "api/personal.h"
#include "personal/khataman_screen.h"

namespace td {

Task<void> maybeShowKhataman(ScreenContext context, Auth auth, api::NgajiSendiri ngaji) {
  if (!ngaji.baruKhatam) co_return;
  const std::int64_t cycle = *ngaji.baruKhatam;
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
  } catch (...) {
    // Shown anyway; the next load that still names the cycle shows it again.
  }
  auto* nav = context.mounted() ? context.navigator() : nullptr;
  if (!nav) co_return;
  ui::InstantRoute<> route([cycle, hari](ui::Navigator&) { return std::make_unique<KhatamanScreen>(cycle, hari); });
  auto shown = nav->push(std::move(route));
  co_await shown;
}

}  // namespace td
