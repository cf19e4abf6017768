#pragma once
// The reading report's logic, without widgets: its one read of the report and the texts it shows.
#include <cstdint>
#include <optional>
#include <string>

#include "api/models/reading.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/screen_host.h"

namespace td {

// "<C> dari <T> kaidah dibaca tepat · <subtitle>", or the subtitle alone when no rule was scored.
std::string raporSummary(const api::Rapor& rapor, const std::string& subtitle);
// tepat / total in 0..1 (0 without occurrences).
double kaidahRatio(const api::RaporKaidah& k);
bool kaidahFullyRight(const api::RaporKaidah& k);
// The red note of a word to correct.
std::string perbaikanNote(const api::RaporPerbaikan& p);
// The message view's title for a report in ordinary mode.
std::string ordinaryTitle(const api::Rapor& rapor);

// The report asks nothing of its view beyond the three words every screen has.
class RaporHost : public ui::ScreenHost {};

class RaporScreenState {
public:
  enum class Load { waiting, failed, done };
  RaporScreenState(Auth auth, std::int64_t sessionId, RaporHost& host);
  // The one read; the host rebuilds when it ends, while this state lives.
  void start();
  Load load() const { return load_; }
  // The failure's text, "Exception: " removed.
  const std::string& error() const { return error_; }
  const std::optional<api::Rapor>& rapor() const { return rapor_; }

private:
  Task<void> run();

  Auth auth_;
  RaporHost& host_;
  std::int64_t sessionId_;
  Load load_ = Load::waiting;
  std::string error_;
  std::optional<api::Rapor> rapor_;
  LiveToken live_;
};

}  // namespace td
