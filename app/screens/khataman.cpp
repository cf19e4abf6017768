#include "screens/khataman.h"

#include "api/personal.h"
#include "screens/placeholders.h"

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
    co_await api::markNgajiCelebrated(auth, cycle);
  } catch (...) {
    // Shown anyway; the next load that still names the cycle shows it again.
  }
  auto* nav = context.mounted() ? context.navigator() : nullptr;
  if (!nav) co_return;
  co_await nav->push(ui::InstantRoute<>([cycle, hari](ui::Navigator&) {
    return std::make_unique<KhatamanScreen>(cycle, hari);
  }));
}

}  // namespace td
