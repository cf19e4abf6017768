#pragma once
// The session archive's logic, without widgets: its one load (sessions, then the statistics, neither
// ever failing), and the texts of a tile.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/models/reading.h"
#include "core/liveness.h"
#include "core/task.h"
#include "share/share_card.h"
#include "ui/app_context.h"
#include "ui/screen_host.h"

namespace td {

// The statistics the share cards take when the statistics read fails: level 1, nothing else.
api::MyStats archiveFallbackStats();

struct ArchiveLoad {
  std::vector<api::SessionRecap> sessions;
  api::MyStats stats;
};
// Sessions (an empty list on any failure), then the statistics (the fallback on any failure; a
// statistics read becomes the context's last totals).
Task<ArchiveLoad> loadArchive(AppContext context);

// The tile's first line: the session's local day ("Rabu, 2 Des 2026"), or "Sesi" without a date. A
// time that carries a zone is turned into local time first; zone-less and date-only texts are
// local already.
std::string archiveDateText(const api::SessionRecap& session);
// "Mode Tartil · 87% tepat", "Mode Tartil" or "Mode biasa".
std::string modeChipText(const api::SessionRecap& session);
// The report's subtitle: "<halaman> halaman · <date text>".
std::string raporSubtitle(const api::SessionRecap& session);
// The share card of a session.
ShareCardData sessionCard(const api::SessionRecap& session, const api::MyStats& stats);

// The view's side of the screen: only the words every screen has.
using SessionArchiveHost = ui::ScreenHost;

class SessionArchiveScreenState {
public:
  SessionArchiveScreenState(AppContext context, SessionArchiveHost& host) : context_(std::move(context)), host_(host) {}
  // The one load; the view is rebuilt when it has finished, while this state lives.
  void start();
  const std::optional<ArchiveLoad>& loaded() const { return loaded_; }

private:
  Task<void> run();

  AppContext context_;
  SessionArchiveHost& host_;
  std::optional<ArchiveLoad> loaded_;
  LiveToken live_;
};

}  // namespace td
