// The personal reading screens' texts and rules, without widgets: the reminder's chips and edits, the
// cards' texts, the target sheet's dates in two zones (one across a change of clocks), the archive's
// dates and chips, the report's lines and the celebration's share text.
#include <gtest/gtest.h>

#include "api/date_time.h"
#include "api/personal.h"
#include "personal/khataman_screen.h"
#include "personal/ngaji_card.h"
#include "personal/ngaji_sendiri_state.h"
#include "personal/rapor_state.h"
#include "personal/session_archive_state.h"
#include "personal/target_sheet.h"
#include "personal_env.h"

namespace td {
namespace {

using test::ScopedNow;
using test::ScopedZone;

api::NgajiReminder reminder(bool enabled, std::vector<std::string> slots) { return {enabled, std::move(slots)}; }

// Lays the given fields over the route's default answer and parses the result, so the texts are
// tested together with the reading of missing and null fields.
api::NgajiSendiri ngajiOf(const test::Json& extra) { return api::NgajiSendiri::fromJson(test::routes::ngaji(extra)); }

// Runs each edit as a plain function from the reminder before to the one to save, or to nothing.
// Switching on with no times fills in 05:30 and 18:30 but keeps times already there; switching off
// keeps them too. Adding a preset also switches the reminder on. A new time goes in by order,
// 07:05 between the two presets, and one already listed saves nothing. Removing the last time
// switches off, and of two equal times only the first goes.
TEST(ReminderRules, EditsOfTheCard) {
  enum Action { on, off, preset, other, remove };
  struct Case {
    api::NgajiReminder from;
    Action action;
    std::string time;
    std::optional<api::NgajiReminder> saved;  // nothing: nothing is sent
  } cases[] = {
      {reminder(false, {}), on, "", reminder(true, {"05:30", "18:30"})},
      {reminder(false, {"07:05"}), on, "", reminder(true, {"07:05"})},
      {reminder(true, {"05:30", "18:30"}), off, "", reminder(false, {"05:30", "18:30"})},
      {reminder(true, {"18:30"}), preset, "05:30", reminder(true, {"05:30", "18:30"})},
      {reminder(false, {"18:30"}), preset, "05:30", reminder(true, {"05:30", "18:30"})},
      {reminder(true, {"05:30", "18:30"}), other, "07:05", reminder(true, {"05:30", "07:05", "18:30"})},
      {reminder(true, {"05:30", "18:30"}), other, "18:30", std::nullopt},
      {reminder(true, {"05:30"}), remove, "05:30", reminder(false, {})},
      {reminder(true, {"05:30", "07:05", "05:30"}), remove, "05:30", reminder(true, {"07:05", "05:30"})},
  };
  for (const auto& c : cases) {
    std::optional<api::NgajiReminder> got;
    switch (c.action) {
      case on: got = reminderSwitched(c.from, true); break;
      case off: got = reminderSwitched(c.from, false); break;
      case preset: got = reminderAdded(c.from, c.time); break;
      case other: got = reminderWithOther(c.from, c.time); break;
      case remove: got = reminderRemoved(c.from, c.time); break;
    }
    // Compares whether there is a result before its contents, since the lines below read both
    // values.
    ASSERT_EQ(got.has_value(), c.saved.has_value()) << c.action << " " << c.time;
    if (!got) continue;
    EXPECT_EQ(got->enabled, c.saved->enabled) << c.action << " " << c.time;
    EXPECT_EQ(got->slots, c.saved->slots) << c.action << " " << c.time;
  }
}

TEST(ReminderRules, ChipsInOrder) {
  using K = ReminderChip::Kind;
  // A preset not yet chosen is offered first, ahead of the chosen times, although 18:30 is later
  // than 05:30. The third field keeps the bare time, which the edits work on, while the label may
  // carry the preset's name.
  EXPECT_EQ(reminderChips(reminder(true, {"05:30"})),
            (std::vector<ReminderChip>{{K::add, "Ba'da Maghrib", "18:30"},
                                       {K::slot, "Ba'da Subuh \u00B7 05:30", "05:30"},
                                       {K::other, "Jam lain", ""}}));
  // With both presets chosen there is nothing left to offer. 07:05 is no preset, so its label is
  // the time alone.
  EXPECT_EQ(reminderChips(reminder(true, {"05:30", "07:05", "18:30"})),
            (std::vector<ReminderChip>{{K::slot, "Ba'da Subuh \u00B7 05:30", "05:30"},
                                       {K::slot, "07:05", "07:05"},
                                       {K::slot, "Ba'da Maghrib \u00B7 18:30", "18:30"},
                                       {K::other, "Jam lain", ""}}));
  // The stored time is kept while the reminder is off, but no chips are shown for it.
  EXPECT_TRUE(reminderChips(reminder(false, {"05:30"})).empty());
}

TEST(CardTexts, ProgressAndTarget) {
  // Rounds to the nearest whole number, a half going up: 49.5 gives 50 and 12.4 gives 12.
  EXPECT_EQ(persenText(49.5), "50%");
  EXPECT_EQ(persenText(12.4), "12%");
  EXPECT_EQ(persenText(100), "100%");
  // Past every integer, as the service may send it: a bounded whole number.
  for (const auto& [text, shown] :
       {std::pair{"1e308", "1000000000%"}, std::pair{"-1e308", "-1000000000%"}, std::pair{"9.3e18", "1000000000%"}})
    EXPECT_EQ(persenText(ngajiOf({{"persen", json::parse(text)}}).persen), shown) << text;
  // The position's name is preferred; when the service sends null, the page number takes its
  // place.
  EXPECT_EQ(continueLabel(ngajiOf({{"position_label", nullptr}, {"last_page", 37}})), "Lanjutkan \u00B7 hal 37");
  EXPECT_EQ(continueLabel(ngajiOf({{"position_label", "Al-Baqarah 141"}})), "Lanjutkan \u00B7 Al-Baqarah 141");
  EXPECT_DOUBLE_EQ(cycleFraction(302, 604), 0.5);
  // A cycle of no pages gives 0 instead of a division by zero, and more pages than the cycle has,
  // 700 of 604, stops at a full bar.
  EXPECT_DOUBLE_EQ(cycleFraction(10, 0), 0);
  EXPECT_DOUBLE_EQ(cycleFraction(700, 604), 1);
  // No finished khatam gives no text at all rather than a zero.
  EXPECT_EQ(khatamCountText(0), std::nullopt);
  EXPECT_EQ(khatamCountText(3), std::optional<std::string>("3\u00D7 khatam"));

  // Each row pairs the service's target and day with the whole card. A label wins over the text
  // made from the end date, as "Khatam 30 hari" does in the third row; that row also has an
  // estimate which is not shown, because its target is a date. Without target_today there is no
  // line for today.
  struct Case {
    test::Json target, today;
    TargetCardView want;
  } cases[] = {
      {{{"kind", "none"}},
       {{"done_today", 0}},
       {"Tanpa target", std::nullopt, std::nullopt, std::nullopt, "Pasang target supaya ada porsi harian.", "Atur"}},
      {{{"kind", "harian"}, {"pages_per_day", 15}},
       {{"target_today", 15}, {"done_today", 4}, {"estimated_end", "2027-01-14T00:00:00"}, {"message", "Semangat"}},
       {"15 halaman sehari", "Hari ini 4/15 halaman", "Semangat", "Perkiraan khatam 14 Jan 2027", std::nullopt,
        "Ubah"}},
      {{{"kind", "tanggal"}, {"end_date", "2026-03-30"}, {"label", "Khatam 30 hari"}},
       {{"estimated_end", "2026-03-20"}},
       {"Khatam 30 hari", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Ubah"}},
      {{{"kind", "tanggal"}, {"end_date", "2026-03-30"}},
       {},
       {"Khatam 30 Mar 2026", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Ubah"}},
      // An estimate that is no date shows nothing; a daily target without its number still reads.
      {{{"kind", "harian"}},
       {{"estimated_end", "segera"}},
       {"Target harian", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Ubah"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(targetCardView(ngajiOf({{"target", c.target}, {"today", c.today}})), c.want) << c.target.dump();
}

TEST(CardTexts, HomeCard) {
  // With no page done and the place still at page 1, the card offers a start from "Al-Fatihah 1",
  // whatever position the service names; here it says Al-Baqarah 1.
  auto fresh = ngajiCardView(ngajiOf({{"pages_done", 0}, {"last_page", 1}, {"position_label", "Al-Baqarah 1"}}));
  EXPECT_EQ(fresh.headline, "Al-Fatihah 1");
  EXPECT_EQ(fresh.readLabel, "Mulai baca");
  EXPECT_EQ(fresh.today, std::nullopt);

  // No page is done here either, but the reader is at page 5, so this counts as going on and not
  // as a start. With no position name the headline falls back to the page.
  auto onPage5 = ngajiCardView(ngajiOf(
      {{"pages_done", 0}, {"last_page", 5}, {"position_label", nullptr}, {"cycle_number", 3}, {"khatam_selesai", 2}}));
  EXPECT_EQ(onPage5.headline, "Halaman 5");
  EXPECT_EQ(onPage5.readLabel, "Lanjut baca");
  EXPECT_EQ(onPage5.line, "Halaman 5 \u00B7 Khatam ke-3 \u00B7 0/604 \u00B7 2\u00D7 khatam");
  // With no khatam finished, the last part of the line is left out together with its separator.
  EXPECT_EQ(ngajiCardView(ngajiOf({{"khatam_selesai", 0}})).line, "Halaman 21 \u00B7 Khatam ke-1 \u00B7 20/604");

  auto reached = ngajiCardView(
      ngajiOf({{"today", {{"target_today", 10}, {"done_today", 10}, {"status", "tercapai"}}}}));
  EXPECT_EQ(reached.today, std::optional<std::string>("Hari ini 10/10"));
  EXPECT_EQ(reached.todayColor, palette::green);
  // The status "bebas" gives a colour other than the green of a target reached.
  auto free = ngajiCardView(ngajiOf({{"today", {{"target_today", 10}, {"done_today", 3}, {"status", "bebas"}}}}));
  EXPECT_EQ(free.todayColor, (Color{0xFF5F6F66}));
}

// The sheet's dates, with today injected: calendar days, also where clocks go back in between.
TEST(TargetSheetDates, CalendarDaysInBothZones) {
  // The instants are chosen so that the local day is already the next one: 20:00 UTC is 03:00 on 1
  // March in Jakarta, and 22:30 UTC is 00:30 on 1 October in Berlin. Today counts as the first
  // day, so 30 days end 29 days on, on 30 March and 30 October. The last day offered is 730 days
  // on, which from 1 March 2026 is 29 February 2028.
  struct Case {
    const char* zone;
    const char* now;  // UTC
    const char* until30;
    const char* until40;
    const char* save30;  // end_date as sent
    ui::CalendarDate last;
  } cases[] = {
      {"Asia/Jakarta", "2026-02-28T20:00:00Z", "Sampai 30 Mar 2026", "Sampai 9 Apr 2026", "2026-03-30", {2028, 2, 29}},
      // Berlin's clocks go back on 25 October 2026: 29 × 24 hours would land on the 29th at 23:00.
      {"Europe/Berlin", "2026-09-30T22:30:00Z", "Sampai 30 Okt 2026", "Sampai 9 Nov 2026", "2026-10-30", {2028, 9, 30}},
  };
  for (const auto& c : cases) {
    // Zone and clock are both set before the state is made, and both end with this pass, so no row
    // sees the settings of another.
    ScopedZone zone(c.zone);
    ScopedNow now(c.now);
    TargetSheetState s(api::NgajiTarget{});
    EXPECT_EQ(s.subtitle30(), c.until30) << c.zone;
    EXPECT_EQ(s.subtitle40(), c.until40) << c.zone;
    const auto t30 = s.khatam30();
    EXPECT_EQ(t30.kind, "tanggal");
    EXPECT_EQ(t30.label, std::optional<std::string>("Khatam 30 hari"));
    // The end date is sent as a bare calendar day, with no time or zone that could move it to a
    // neighbouring day on the way.
    EXPECT_EQ(api::ngajiTargetBody(t30).dump(),
              test::Json({{"kind", "tanggal"}, {"end_date", c.save30}, {"label", "Khatam 30 hari"}}).dump())
        << c.zone;
    const auto args = s.datePickerArgs();
    EXPECT_EQ(args.helpText, "Khatam sebelum tanggal");
    EXPECT_EQ(args.first, ui::CalendarDate::today());
    EXPECT_EQ(args.last, c.last) << c.zone;
    // With no date in the target, the picker opens on the same day that the 30-day choice ends.
    EXPECT_EQ(args.initial, ui::CalendarDate::today().plusDays(29));
    // A picked day is that day's local midnight, sent as it reads.
    const auto picked = s.onDate({2027, 1, 5});
    EXPECT_EQ(picked.endDate->dateText(), "2027-01-05");
    // A day picked by hand carries no label, unlike the 30-day choice, which is sent with its
    // name.
    EXPECT_EQ(picked.label, std::nullopt);
  }
}

TEST(TargetSheetDates, StepperAndChoices) {
  EXPECT_EQ(fmtDate(api::DateTime::localDate(2026, 5, 5)), "5 Mei 2026");
  // The stepper runs from 1 to 60 and starts at 10 when the target has no number. A stored 75 lies
  // beyond the range: it is shown unchanged and can only be lowered.
  struct Case {
    std::optional<std::int64_t> perDay;
    std::int64_t shown;
    bool lower, raise;
  } cases[] = {{20, 20, true, true},
               {std::nullopt, 10, true, true},
               {1, 1, false, true},
               {60, 60, true, false},
               {75, 75, true, false}};
  for (const auto& c : cases) {
    api::NgajiTarget t;
    t.kind = "harian";
    t.pagesPerDay = c.perDay;
    TargetSheetState s(t);
    EXPECT_EQ(s.perHari(), c.shown);
    EXPECT_EQ(s.canLower(), c.lower) << c.shown;
    EXPECT_EQ(s.canRaise(), c.raise) << c.shown;
    // What is saved is the number on show, so a daily target that came without one is saved as 10.
    EXPECT_EQ(s.pakai().pagesPerDay, std::optional<std::int64_t>(c.shown));
    EXPECT_TRUE(s.offersNone());
  }
  TargetSheetState none{api::NgajiTarget{}};
  // Dropping the target is offered only where there is one; the rows above all have a daily
  // target.
  EXPECT_FALSE(none.offersNone());
  // The body leaves out fields that have no value instead of sending them as null.
  EXPECT_EQ(api::ngajiTargetBody(none.none()).dump(), R"({"kind":"none"})");
  EXPECT_EQ(api::ngajiTargetBody(none.juzSehari()).dump(),
            R"({"kind":"harian","pages_per_day":20,"label":"1 juz sehari"})");
  // The date first shown is the target's end date (the picker clamps it into its bounds).
  api::NgajiTarget dated;
  dated.kind = "tanggal";
  dated.endDate = api::DateTime::parseIso("2027-02-01");
  EXPECT_EQ(TargetSheetState(dated).datePickerArgs().initial, (ui::CalendarDate{2027, 2, 1}));
}

TEST(ArchiveTexts, LocalDaysChipsAndSubtitle) {
  ScopedZone zone("Asia/Jakarta");
  // Parses a recap for each case, so that dates go through the same reading as the service's
  // answers.
  auto recap = [](const test::Json& extra) {
    return api::SessionRecap::fromJson(test::routes::sessionRecap(12, extra));
  };
  // A time with a zone is moved to Jakarta's day before the weekday is chosen: 20:00 UTC on
  // Tuesday is already Wednesday there, while 20:00 at +07:00 stays on Tuesday. With no date the
  // text is just "Sesi".
  struct Case {
    test::Json tanggal;
    const char* shown;
  } cases[] = {
      {"2026-12-01T20:00:00Z", "Rabu, 2 Des 2026"},  // 03:00 in Jakarta
      {"2026-12-01T20:00:00+07:00", "Selasa, 1 Des 2026"},
      {"2026-12-01T20:00:00", "Selasa, 1 Des 2026"},  // zone-less: as written
      {"2026-12-01", "Selasa, 1 Des 2026"},
      {nullptr, "Sesi"},
  };
  for (const auto& c : cases) EXPECT_EQ(archiveDateText(recap({{"tanggal", c.tanggal}})), c.shown) << c.tanggal.dump();
  EXPECT_EQ(raporSubtitle(recap({{"tanggal", nullptr}, {"halaman", 12}})), "12 halaman \u00B7 Sesi");
  EXPECT_EQ(raporSubtitle(recap({{"tanggal", "2026-12-01T20:00:00Z"}, {"halaman", 3}})),
            "3 halaman \u00B7 Rabu, 2 Des 2026");
  // The percentage is added only when the session is in tartil mode and has one; in an ordinary
  // session it is ignored even if sent.
  EXPECT_EQ(modeChipText(recap({{"tartil", true}, {"tartil_persen", 87}})), "Mode Tartil \u00B7 87% tepat");
  EXPECT_EQ(modeChipText(recap({{"tartil", true}})), "Mode Tartil");
  EXPECT_EQ(modeChipText(recap({{"tartil", false}, {"tartil_persen", 87}})), "Mode biasa");
  const auto fallback = archiveFallbackStats();
  // The fallback begins at level 1, not 0, and its level has no name, so text built from it must
  // cope with an empty one.
  EXPECT_EQ(fallback.level, 1);
  EXPECT_EQ(fallback.levelName, "");
  EXPECT_EQ(fallback.kebaikan, 0);
}

TEST(RaporTexts, SummaryRulesAndWords) {
  auto rapor = [](const test::Json& extra) { return api::Rapor::fromJson(test::routes::rapor(extra)); };
  // Makes one rule's result; only the two counts matter to most checks, so the other fields have
  // fixed values.
  auto rule = [](int total, int tepat, const char* saran = "") {
    return test::Json{{"kode", "mad"}, {"nama", "Mad"}, {"saran", saran}, {"total", total}, {"tepat", tepat}};
  };
  EXPECT_EQ(raporSummary(rapor({{"kaidah", test::Json::array()}}), "3 halaman \u00B7 Sesi"), "3 halaman \u00B7 Sesi");
  // A rule that never came up adds nothing to the total, and a total of zero leaves the subtitle
  // alone instead of saying 0 of 0.
  EXPECT_EQ(raporSummary(rapor({{"kaidah", test::Json::array({rule(0, 0)})}}), "S"), "S");
  // The counts are added up over the rules: 8 and 4 right out of 10 and 4 give 12 of 14.
  EXPECT_EQ(raporSummary(rapor({{"kaidah", test::Json::array({rule(10, 8), rule(4, 4)})}}), "S"),
            "12 dari 14 kaidah dibaca tepat \u00B7 S");

  // The ratio is held between 0 and 1, so 5 of 3 gives 1 and -2 of 3 gives 0. Fully right is
  // decided by the counts being equal and not by the ratio: 5 of 3 is not right although its ratio
  // is 1, and 0 of 0 is right although its ratio is 0.
  struct Case {
    int total, tepat;
    double ratio;
    bool right;
  } rules[] = {{10, 8, 0.8, false}, {0, 0, 0, true}, {4, 4, 1, true}, {3, 5, 1, false}, {3, -2, 0, false}};
  for (const auto& c : rules) {
    auto k = api::RaporKaidah::fromJson(rule(c.total, c.tepat));
    EXPECT_DOUBLE_EQ(kaidahRatio(k), c.ratio) << c.tepat << "/" << c.total;
    EXPECT_EQ(kaidahFullyRight(k), c.right) << c.tepat << "/" << c.total;
  }

  auto word = [](test::Json extra) {
    return api::RaporPerbaikan::fromJson(
        test::routes::merged({{"word_id", 1}, {"teks", "x"}, {"ayat", "1:1"}, {"nama", "Mad"}}, extra));
  };
  // The note says as much as the service sent: without the expected length a general remark, with
  // it that length, and with both lengths the comparison.
  EXPECT_EQ(perbaikanNote(word({{"seharusnya", nullptr}})), "belum terdengar sesuai kaidah");
  EXPECT_EQ(perbaikanNote(word({{"seharusnya", 2}})), "seharusnya 2 harakat");
  EXPECT_EQ(perbaikanNote(word({{"seharusnya", 2}, {"dibaca", 1}})), "dibaca 1 harakat, seharusnya 2");
  // An empty message counts as none and gets the app's own sentence; one that the service wrote is
  // shown as it is.
  EXPECT_EQ(ordinaryTitle(rapor({{"tartil", false}, {"pesan", ""}})), "Sesi ini mode biasa: tajwid tidak dinilai.");
  EXPECT_EQ(ordinaryTitle(rapor({{"tartil", false}, {"pesan", "Tidak dinilai"}})), "Tidak dinilai");
}

TEST(KhatamTexts, HeadlineAndShare) {
  EXPECT_EQ(khatamHeadline(3, 41), "Khatam ke-3 dalam 41 hari");
  // Without a number of days the whole phrase about them goes, so no stray words are left in the
  // sentence.
  EXPECT_EQ(khatamHeadline(3, std::nullopt), "Khatam ke-3");
  EXPECT_EQ(
      khatamShareText(3, 41, "https://tadarima.id"),
      "Alhamdulillah, aku khatam Al-Qur'an ke-3 dalam 41 hari lewat Ngaji Sendiri di Tadarima. https://tadarima.id");
  // The link at the end is the address passed in, so an app working against another service shares
  // that one's address.
  EXPECT_EQ(khatamShareText(3, std::nullopt, "http://127.0.0.1:8765"),
            "Alhamdulillah, aku khatam Al-Qur'an ke-3 lewat Ngaji Sendiri di Tadarima. http://127.0.0.1:8765");
}

}  // namespace
}  // namespace td
