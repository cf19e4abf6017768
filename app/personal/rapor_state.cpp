/*
 * Fetches one session's reading report and words its numbers for the view. start() runs the single
 * fetch as a task; when it ends, either the error text or the report is stored and the host is
 * asked to rebuild. The free functions keep no state and work only from what they are passed.
 */
#include "personal/rapor_state.h"

#include <algorithm>

#include "api/base.h"
#include "core/attempt.h"
#include "core/errors.h"

namespace td {

// ---- Texts ----

std::string raporSummary(const api::Rapor& rapor, const std::string& subtitle) {
  // Counts are summed over the rules, not averaged: 3 of 4 and 5 of 6 give "8 dari 10".
  std::int64_t total = 0, tepat = 0;
  for (const auto& k : rapor.kaidah) {
    total += k.total;
    tepat += k.tepat;
  }
  if (total < 1) return subtitle;
  return std::to_string(tepat) + " dari " + std::to_string(total) + " kaidah dibaca tepat \u00B7 " + subtitle;
}

double kaidahRatio(const api::RaporKaidah& k) {
  if (k.total < 1) return 0;
  // The service's counts are not bounded by each other: the bar stays within its track.
  return std::clamp(static_cast<double>(k.tepat) / static_cast<double>(k.total), 0.0, 1.0);
}

// Exact equality: 5 of 4 fills the bar, yet is not fully right.
bool kaidahFullyRight(const api::RaporKaidah& k) { return k.tepat == k.total; }

std::string perbaikanNote(const api::RaporPerbaikan& p) {
  if (!p.seharusnya) return "belum terdengar sesuai kaidah";
  if (!p.dibaca) return "seharusnya " + std::to_string(*p.seharusnya) + " harakat";
  return "dibaca " + std::to_string(*p.dibaca) + " harakat, seharusnya " + std::to_string(*p.seharusnya);
}

std::string ordinaryTitle(const api::Rapor& rapor) {
  return rapor.pesan.empty() ? "Sesi ini mode biasa: tajwid tidak dinilai." : rapor.pesan;
}

// ---- State ----

RaporScreenState::RaporScreenState(Auth auth, std::int64_t sessionId, RaporHost& host)
    : auth_(std::move(auth)), host_(host), sessionId_(sessionId) {}

void RaporScreenState::start() { spawn(run(), "[rapor]"); }

Task<void> RaporScreenState::run() {
  auto weak = live_.weak();
  std::optional<api::Rapor> fetched;
  const auto failure = co_await attempt(api::fetchRapor(auth_, sessionId_), fetched);
  // The state may be gone after the await, so no member is touched before this check.
  if (!weak) co_return;
  if (failure) {
    load_ = Load::failed;
    error_ = shownText(failure);
  } else {
    load_ = Load::done;
    rapor_ = std::move(fetched);
  }
  if (host_.shown()) host_.rebuild();
}

}  // namespace td
