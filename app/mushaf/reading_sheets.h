#pragma once
// The two bottom sheets of the reading screen: the colour legend and the tartil recap.
#include <string>
#include <utility>
#include <vector>

#include "mushaf/reading_state.h"
#include "ui/navigator.h"

namespace td {

// "Arti warna": one small filled circle and label per entry, wrapped into rows.
ui::OverlayRoute<> legendRoute(std::vector<std::pair<Color, std::string>> items);

// "Mode Tartil": score, counts, per-rule rows and the "Lanjut" button. Closed only by "Tutup" or
// "Lanjut" (no scrim tap, no Escape).
ui::OverlayRoute<> tartilRecapRoute(TartilRecap recap);

}  // namespace td
