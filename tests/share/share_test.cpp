/*
 * Checks the texts of a share card as exact Indonesian strings: durations, dates, and the value,
 * unit and rows built from the user's statistics. A card keeps its rows as an ordered list of
 * label and value, so comparing whole lists catches a wrong order as well as a wrong text. No
 * widget or drawing takes part.
 */
#include <gtest/gtest.h>

#include "share/share_card.h"

namespace td {
namespace {

using namespace std::chrono_literals;

// Parts are cut, not rounded: 59,999 ms is still 59 seconds, and 1 h 59 s loses its seconds. A
// minutes part of zero is dropped after the hours, and hours run on past 24 instead of becoming
// days.
TEST(ShareTexts, Durations) {
  const std::pair<std::chrono::milliseconds, const char*> cases[] = {
      {0ms, "0 dtk"},
      {59'999ms, "59 dtk"},
      {60s, "1 mnt"},
      {59min + 59s, "59 mnt"},
      {1h, "1 jam"},
      {1h + 59s, "1 jam"},
      {1h + 5min, "1 jam 5 mnt"},
      {26h + 30min, "26 jam 30 mnt"},
  };
  for (const auto& [d, want] : cases) EXPECT_EQ(fmtDurasi(d), want) << d.count();
}

TEST(ShareTexts, DatesUseTheirOwnCalendarFields) {
  // 2026-03-07 is a Saturday; 2026-12-14 a Monday; 2027-01-03 a Sunday.
  EXPECT_EQ(fmtTanggalId(api::DateTime::localDate(2026, 3, 7)), "Sabtu, 7 Mar 2026");
  EXPECT_EQ(fmtTanggalId(api::DateTime::localDate(2026, 12, 14)), "Senin, 14 Des 2026");
  EXPECT_EQ(fmtTanggalId(api::DateTime::localDate(2027, 1, 3)), "Minggu, 3 Jan 2027");
  // A UTC time late in the day keeps its UTC date, whatever the local zone.
  auto utc = api::DateTime::parseIso("2026-08-17T23:30:00Z");
  ASSERT_TRUE(utc);
  // At UTC+7 this moment is already 06:30 on Tuesday the 18th, so a conversion to local time would
  // change both weekday and date.
  EXPECT_EQ(fmtTanggalId(*utc), "Senin, 17 Agu 2026");
}

TEST(ShareTexts, SessionCard) {
  api::MyStats stats;
  stats.kebaikan = 12500;
  stats.level = 4;
  stats.levelName = "Pelita";
  auto card = ShareCardData::session(75s, 3, 1234, stats);
  EXPECT_EQ(card.value, "3");
  EXPECT_EQ(card.unit, "halaman");
  const std::vector<std::pair<std::string, std::string>> want = {{"Kata", "1.234"},
                                                                 {"Sesi", "1 mnt"},
                                                                 {"Kebaikan", "12.500"},
                                                                 {"Cahaya", "Pelita"}};
  EXPECT_EQ(card.stats, want);
  EXPECT_EQ(card.level, 4);

  // No words and no level name: those rows are left out.
  stats.levelName.clear();
  card = ShareCardData::session(5s, 0, 0, stats);
  // Fatal, because the next checks index both rows.
  ASSERT_EQ(card.stats.size(), 2u);
  EXPECT_EQ(card.stats[0].first, "Sesi");
  EXPECT_EQ(card.stats[1].first, "Kebaikan");
}

TEST(ShareTexts, TotalsCard) {
  api::MyStats stats;
  stats.halaman = 1234;
  stats.ayat = 56789;
  stats.kebaikan = 1000000;
  stats.level = 9;
  stats.levelName = "Cahaya Sinar";
  using Stats = std::vector<std::pair<std::string, std::string>>;
  // The Khatam row depends on its count: 0 gives four rows, 12 gives a fifth between Ayat and
  // Tugas.
  struct Case {
    std::int64_t khatam, tugas;
    Stats want;
  } cases[] = {
      {0, 3, {{"Ayat", "56.789"}, {"Tugas", "3"}, {"Kebaikan", "1.000.000"}, {"Cahaya", "Cahaya Sinar"}}},
      {12,
       1205,
       {{"Ayat", "56.789"},
        {"Khatam", "12\u00D7"},
        {"Tugas", "1.205"},
        {"Kebaikan", "1.000.000"},
        {"Cahaya", "Cahaya Sinar"}}},
  };
  for (const auto& c : cases) {
    stats.khatam = c.khatam;
    stats.tugas = c.tugas;
    auto card = ShareCardData::profile(stats);
    // Grouped digits here, plain ones on the session card.
    EXPECT_EQ(card.value, "1.234");
    EXPECT_EQ(card.unit, "halaman");
    EXPECT_EQ(card.stats, c.want) << c.khatam;
    EXPECT_EQ(card.level, 9);
  }
  // The page count stays ungrouped here, although the session's Kata row writes the same number as
  // 1.234.
  EXPECT_EQ(ShareCardData::session(std::chrono::seconds(1), 1234, 0, stats).value, "1234");
}

}  // namespace
}  // namespace td
