// Calendar days in the local zone, and the date and time pickers pressed through GTK's event path.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/spinbutton.h>

#include <cstdlib>
#include <ctime>

#include "api/date_time.h"
#include "core/scheduler.h"
#include "nav_window.h"
#include "support/focus_ring.h"
#include "ui/calendar_date.h"
#include "ui/pickers.h"

namespace td {
namespace {

using ui::CalendarDate;

// Runs with TZ set to `zone` and the wall clock at `isoUtc`; both restored afterwards.
class ZoneAndClock {
public:
  ZoneAndClock(const char* zone, const char* isoUtc) {
    if (const char* tz = std::getenv("TZ")) old_ = tz;
    g_setenv("TZ", zone, TRUE);
    tzset();
    const auto t = api::DateTime::parseIso(isoUtc);
    EXPECT_TRUE(t) << isoUtc;
    const std::int64_t ms = t ? t->epochMillis() : 0;
    setEpochMillisSource([ms] { return ms; });
  }
  ~ZoneAndClock() {
    if (old_)
      g_setenv("TZ", old_->c_str(), TRUE);
    else
      g_unsetenv("TZ");
    tzset();
    setEpochMillisSource(nullptr);
  }

private:
  std::optional<std::string> old_;
};

TEST(CalendarDateTest, TodayIsTheLocalDay) {
  struct Case {
    const char* zone;
    const char* nowUtc;
    CalendarDate today;
  } cases[] = {
      // Berlin: 00:30 summer time on the day the clocks go back is already the 26th there.
      {"Europe/Berlin", "2025-10-25T22:30:00Z", {2025, 10, 26}},
      // 23:30 winter time that evening is still the 26th (UTC+1 now).
      {"Europe/Berlin", "2025-10-26T22:30:00Z", {2025, 10, 26}},
      {"Europe/Berlin", "2025-10-26T23:00:00Z", {2025, 10, 27}},
      // Jakarta, UTC+7 all year.
      {"Asia/Jakarta", "2025-03-06T16:59:00Z", {2025, 3, 6}},
      {"Asia/Jakarta", "2025-03-06T17:00:00Z", {2025, 3, 7}},
  };
  for (const auto& c : cases) {
    ZoneAndClock env(c.zone, c.nowUtc);
    EXPECT_EQ(CalendarDate::today(), c.today) << c.zone << " " << c.nowUtc;
  }
}

TEST(CalendarDateTest, DaysAreCalendarDaysNotTwentyFourHours) {
  ZoneAndClock env("Europe/Berlin", "2025-10-26T12:00:00Z");
  const CalendarDate change{2025, 10, 26};
  // The day of the change lasts 25 hours; counting days still lands on the next one.
  EXPECT_EQ(change.plusDays(1).toDateTime() - change.toDateTime(), std::chrono::hours(25));
  EXPECT_EQ(change.plusDays(1), (CalendarDate{2025, 10, 27}));
  EXPECT_EQ(CalendarDate::of(change.toDateTime()), change);
  const CalendarDate spring{2025, 3, 30};
  EXPECT_EQ(spring.plusDays(1).toDateTime() - spring.toDateTime(), std::chrono::hours(23));

  struct Case {
    CalendarDate from;
    int days;
    CalendarDate to;
  } cases[] = {
      {{2024, 2, 28}, 1, {2024, 2, 29}}, {{2024, 2, 28}, 2, {2024, 3, 1}},  {{2025, 12, 31}, 1, {2026, 1, 1}},
      {{2025, 3, 1}, -1, {2025, 2, 28}}, {{2025, 1, 1}, 365, {2026, 1, 1}}, {{2000, 3, 1}, -1, {2000, 2, 29}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.from.plusDays(c.days), c.to) << c.from.isoText() << " + " << c.days;
  EXPECT_EQ((CalendarDate{2025, 1, 20}).plusMonths(-1), (CalendarDate{2024, 12, 1}));
  EXPECT_EQ((CalendarDate{2025, 3, 7}).isoText(), "2025-03-07");
  EXPECT_EQ((CalendarDate{2025, 11, 5}).weekday(), 3);  // a Wednesday
}

TEST(CalendarDateTest, DaysBetweenCountCalendarDays) {
  struct Span {
    CalendarDate from, to;
    int days;
  } spans[] = {
      {{2025, 3, 7}, {2025, 3, 7}, 0},   {{2025, 3, 29}, {2025, 3, 30}, 1},  {{2024, 2, 28}, {2024, 3, 1}, 2},
      {{2025, 12, 31}, {2026, 1, 1}, 1}, {{2026, 1, 1}, {2025, 12, 31}, -1}, {{2024, 1, 1}, {2025, 1, 1}, 366},
  };
  for (const auto& s : spans) EXPECT_EQ(s.from.daysUntil(s.to), s.days) << s.from.isoText() << " → " << s.to.isoText();

  // How many days ago an instant was, as "today"/"yesterday" and day separators count it: by the
  // local calendar, whatever the hours between and whichever offset each side had.
  struct Case {
    const char* zone;
    const char* thenUtc;
    const char* nowUtc;
    int daysAgo;
  } cases[] = {
      // Berlin, the night the clocks go forward: 23:30 winter time, then 03:10 summer time.
      {"Europe/Berlin", "2025-03-29T22:30:00Z", "2025-03-30T01:10:00Z", 1},
      // 23:59 on the 29th to 00:01 on the 31st: 23 hours and 2 minutes across the short day, two days.
      {"Europe/Berlin", "2025-03-29T22:59:00Z", "2025-03-30T22:01:00Z", 2},
      // The night they go back: 23:30 summer time to 23:30 winter time is 25 hours and one day.
      {"Europe/Berlin", "2025-10-25T21:30:00Z", "2025-10-26T22:30:00Z", 1},
      {"Europe/Berlin", "2025-10-26T00:30:00Z", "2025-10-26T22:30:00Z", 0},
      // Jakarta, UTC+7: two minutes across midnight, and a whole day within one date.
      {"Asia/Jakarta", "2025-03-06T16:59:00Z", "2025-03-06T17:01:00Z", 1},
      {"Asia/Jakarta", "2025-03-06T17:00:00Z", "2025-03-07T16:59:00Z", 0},
  };
  for (const auto& c : cases) {
    ZoneAndClock env(c.zone, c.nowUtc);
    const auto then = api::DateTime::parseIso(c.thenUtc);
    ASSERT_TRUE(then);
    EXPECT_EQ(CalendarDate::localDayOf(*then).daysUntil(CalendarDate::today()), c.daysAgo)
        << c.zone << " " << c.thenUtc << " → " << c.nowUtc;
  }
}

TEST(CalendarDateTest, IndonesianNamesAndTheShortDate) {
  EXPECT_EQ(ui::monthName(1), "Januari");
  EXPECT_EQ(ui::monthName(12), "Desember");
  EXPECT_EQ(ui::monthShortName(8), "Agu");
  EXPECT_EQ(ui::weekdayName(1), "Senin");
  EXPECT_EQ(ui::weekdayName(7), "Minggu");
  EXPECT_EQ(ui::weekdayShortName(5), "Jum");
  for (int outside : {0, 13, -1}) {
    EXPECT_EQ(ui::monthName(outside), "") << outside;
    EXPECT_EQ(ui::monthShortName(outside), "") << outside;
  }
  EXPECT_EQ(ui::weekdayName(8), "");
  EXPECT_EQ(ui::dayMonthYear({2026, 5, 5}), "5 Mei 2026");
  EXPECT_EQ(ui::dayMonthYear({2025, 12, 31}), "31 Des 2025");
  EXPECT_EQ(ui::dayMonthYear({2025, 13, 1}), "1 ? 2025");
}

class PickerTest : public test::NavWindowTest {
protected:
  GtkWidget* named(const char* name) { return test::findNamed(topW(), name); }
  bool sensitive(const std::string& label) {
    GtkWidget* b = test::findButton(topW(), label);
    return b && gtk_widget_is_sensitive(b);
  }
};

TEST_F(PickerTest, DatePickerKeepsToItsBounds) {
  auto picked = ui::showDatePicker(*nav_, {"Khatam sebelum tanggal", {2025, 10, 10}, {2025, 11, 5}, {2025, 12, 25}});
  settle();
  ASSERT_EQ(nav_->kindAt(nav_->depth() - 1), ui::RouteKind::dialog);
  auto texts = test::labelTexts(topW());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Khatam sebelum tanggal"), texts.end());
  // The initial date came in past the last day: the last day is selected, in its month.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Rabu, 5 November 2025"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "November 2025"), texts.end());
  EXPECT_TRUE(sensitive("5"));
  EXPECT_FALSE(sensitive("6"));
  EXPECT_FALSE(gtk_widget_is_sensitive(named(ui::kDateNextName)));

  ASSERT_TRUE(test::tap(named(ui::kDatePrevName)));
  settle();
  texts = test::labelTexts(topW());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Oktober 2025"), texts.end());
  EXPECT_FALSE(gtk_widget_is_sensitive(named(ui::kDatePrevName)));
  EXPECT_FALSE(sensitive("9"));
  // A press on a day before the bounds does nothing; one inside selects it.
  test::tap(test::findButton(topW(), "9"));
  press("12");
  press("Pilih");
  ASSERT_TRUE(picked.done());
  EXPECT_EQ(picked.result(), (CalendarDate{2025, 10, 12}));
  EXPECT_EQ(nav_->depth(), 1u);
}

// The month's days are round buttons, their rings round too, seen on what lies around them: the
// chosen day's green fill among them (a green ring there vanished).
class FocusedPickerTest : public PickerTest {
protected:
  FocusedPickerTest() { focused_ = true; }
};

TEST_F(FocusedPickerTest, TheDaysRingsAreRoundAndShow) {
  ZoneAndClock at("Asia/Jakarta", "2025-11-03T05:00:00Z");
  auto picked = ui::showDatePicker(*nav_, {"", {2025, 10, 10}, {2025, 11, 25}, {2025, 11, 5}});
  settle();
  const struct {
    const char* name;
    const char* day;
  } cases[] = {{"a day", "12"}, {"today", "3"}, {"the chosen day", "5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* day = Glib::wrap(test::findButton(topW(), c.day));
    ASSERT_NE(day, nullptr);
    EXPECT_TRUE(test::ringFollows(test::focusRingAlong(*day, test::outlineOf(*day, day->get_allocated_width() / 2.0))));
  }
}

TEST_F(PickerTest, DismissingEitherPickerGivesNothing) {
  for (int how = 0; how < 3; ++how) {
    for (bool date : {true, false}) {
      Task<std::optional<CalendarDate>> day;
      Task<std::optional<std::string>> time;
      if (date)
        day = ui::showDatePicker(*nav_, {"", {2025, 1, 1}, {2025, 12, 31}, {2025, 6, 1}});
      else
        time = ui::showTimePicker(*nav_, "06:30");
      settle();
      ASSERT_EQ(nav_->depth(), 2u);
      if (how == 0) press("Batal");
      if (how == 1) test::pressKey(topW(), GDK_KEY_Escape);
      if (how == 2) tapScrim();
      test::drain();
      const std::string what = "way " + std::to_string(how) + (date ? " date" : " time");
      ASSERT_TRUE(date ? day.done() : time.done()) << what;
      EXPECT_FALSE(date ? day.result().has_value() : time.result().has_value()) << what;
      EXPECT_EQ(nav_->depth(), 1u);
    }
  }
}

TEST_F(PickerTest, TimePickerGivesTheTwentyFourHourClock) {
  auto picked = ui::showTimePicker(*nav_, "7:05");
  settle();
  auto* hour = GTK_SPIN_BUTTON(named(ui::kTimeHourName));
  auto* minute = GTK_SPIN_BUTTON(named(ui::kTimeMinuteName));
  ASSERT_TRUE(hour && minute);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hour)), "07");
  // The "+" of a vertical spin button is at its top, its "−" at its bottom.
  const int h = gtk_widget_get_allocated_height(GTK_WIDGET(hour));
  const int w = gtk_widget_get_allocated_width(GTK_WIDGET(hour));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(test::tapAt(GTK_WIDGET(hour), w / 2.0, 4));
  ASSERT_TRUE(test::tapAt(GTK_WIDGET(minute), w / 2.0, h - 4));
  test::drain();
  press("Pilih");
  ASSERT_TRUE(picked.done());
  EXPECT_EQ(picked.result(), std::optional<std::string>("13:04"));

  // An initial text that is no time starts at 20:00; the hour wraps past 23.
  auto other = ui::showTimePicker(*nav_, "25:00");
  settle();
  hour = GTK_SPIN_BUTTON(named(ui::kTimeHourName));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(test::tapAt(GTK_WIDGET(hour), w / 2.0, 4));
  press("Pilih");
  ASSERT_TRUE(other.done());
  EXPECT_EQ(other.result(), std::optional<std::string>("00:00"));
}

}  // namespace
}  // namespace td
