/*
 * Loads the archive and words a tile's texts. start() runs one task that reads the sessions, then
 * the statistics, stores both together and asks the host to rebuild, so the view goes from nothing
 * to everything in one step.
 */
#include "personal/session_archive_state.h"

#include "api/base.h"

namespace td {

api::MyStats archiveFallbackStats() {
  api::MyStats s;
  s.ayat = 0;
  s.halaman = 0;
  s.tugas = 0;
  s.kebaikan = 0;
  s.level = 1;
  s.levelName = "";
  s.khatam = 0;
  return s;
}

Task<ArchiveLoad> loadArchive(AppContext context) {
  ArchiveLoad out;
  try {
    auto read = api::fetchSessions(context.auth);
    out.sessions = co_await read;
  } catch (...) {
    out.sessions.clear();
  }
  // A separate try, so a failed sessions read does not cost the statistics, and the other way
  // round.
  try {
    auto read = api::fetchStats(context.auth);
    out.stats = co_await read;
    *context.lastStats = out.stats;
  } catch (...) {
    out.stats = archiveFallbackStats();
  }
  co_return out;
}

std::string archiveDateText(const api::SessionRecap& session) {
  if (!session.tanggal) return "Sesi";
  return fmtTanggalId(session.tanggal->toLocal());
}

std::string modeChipText(const api::SessionRecap& session) {
  if (!session.tartil) return "Mode biasa";
  // A score of 0 still shows as "0% tepat", as the test is for presence, not value.
  if (session.tartilPersen) return "Mode Tartil \u00B7 " + std::to_string(*session.tartilPersen) + "% tepat";
  return "Mode Tartil";
}

std::string raporSubtitle(const api::SessionRecap& session) {
  return std::to_string(session.halaman) + " halaman \u00B7 " + archiveDateText(session);
}

ShareCardData sessionCard(const api::SessionRecap& session, const api::MyStats& stats) {
  return ShareCardData::session(session.duration, session.halaman, session.kata, stats);
}

void SessionArchiveScreenState::start() { spawn(run(), "[archive]"); }

Task<void> SessionArchiveScreenState::run() {
  auto weak = live_.weak();
  auto load = loadArchive(context_);
  ArchiveLoad result = co_await load;
  // Guards loaded_ and host_, which may have gone while the load ran.
  if (!weak) co_return;
  loaded_ = std::move(result);
  if (host_.shown()) host_.rebuild();
}

}  // namespace td
