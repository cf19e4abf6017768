/*
 * Turns reading figures into the ready-made texts of a card. Both builders append label and value
 * pairs in display order and leave out some entries that would say nothing, so the number of stats
 * varies from card to card.
 */
#include "share/share_card.h"

#include "api/base.h"
#include "ui/calendar_date.h"

namespace td {

ShareCardData ShareCardData::session(std::chrono::milliseconds duration, std::int64_t pages, std::int64_t words,
                                     const api::MyStats& stats) {
  ShareCardData card;
  card.value = std::to_string(pages);
  card.unit = "halaman";
  if (words > 0) card.stats.emplace_back("Kata", api::fmtNum(words));
  card.stats.emplace_back("Sesi", fmtDurasi(duration));
  card.stats.emplace_back("Kebaikan", api::fmtNum(stats.kebaikan));
  if (!stats.levelName.empty()) card.stats.emplace_back("Cahaya", stats.levelName);
  // Set even when the level has no name: the "Cahaya" entry is then missing but the emblem still
  // has its level.
  card.level = stats.level;
  return card;
}

ShareCardData ShareCardData::profile(const api::MyStats& stats) {
  ShareCardData card;
  card.value = api::fmtNum(stats.halaman);
  card.unit = "halaman";
  card.stats.emplace_back("Ayat", api::fmtNum(stats.ayat));
  // Left out at zero; three completions read "3×".
  if (stats.khatam > 0) card.stats.emplace_back("Khatam", std::to_string(stats.khatam) + "\u00D7");
  card.stats.emplace_back("Tugas", api::fmtNum(stats.tugas));
  card.stats.emplace_back("Kebaikan", api::fmtNum(stats.kebaikan));
  if (!stats.levelName.empty()) card.stats.emplace_back("Cahaya", stats.levelName);
  card.level = stats.level;
  return card;
}

std::string fmtTanggalId(const api::DateTime& date) {
  return ui::weekdayName(date.weekday()) + ", " + ui::dayMonthYear(ui::CalendarDate::of(date));
}

// Rounds down at each step: 59.9 seconds give "59 dtk", 3599 seconds "59 mnt" and 3900 seconds "1
// jam 5 mnt". Seconds are dropped from one minute on, and minutes when they are zero after a full
// hour.
std::string fmtDurasi(std::chrono::milliseconds duration) {
  using namespace std::chrono;
  const auto s = duration_cast<seconds>(duration).count();
  if (duration < seconds(60)) return std::to_string(s) + " dtk";
  const auto h = s / 3600;
  const auto m = (s % 3600) / 60;
  if (h == 0) return std::to_string(m) + " mnt";
  if (m == 0) return std::to_string(h) + " jam";
  return std::to_string(h) + " jam " + std::to_string(m) + " mnt";
}

}  // namespace td
