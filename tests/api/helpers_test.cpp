// Number and date formats, media types, and the fake's stateful stores driven by the operations.
#include <glib.h>

#include <random>
#include <regex>

#include "api/request.h"
#include "api_fixture.h"

namespace td::api::test {
namespace {

using fake::Json;

// Dots are counted from the right and the sign is not a digit: -999999 must not become
// "-.999.999". INT64_MIN is the edge case, as its positive counterpart does not fit in 64 bits and
// so it cannot simply be negated first.
TEST(FmtNum, GroupsOfThree) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0"},
      {999, "999"},
      {1000, "1.000"},
      {100000, "100.000"},
      {1234567, "1.234.567"},
      {-5, "-5"},
      {-1000, "-1.000"},
      {-999999, "-999.999"},
      {INT64_MIN, "-9.223.372.036.854.775.808"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(fmtNum(n), text) << n;
}

// A text with a zone is converted to UTC, one without stays local. 23:30 at -05:00 on 7 March
// therefore reads back as 04:30 on the 8th. Fractions are padded or cut to six digits: .123 gives
// 123000 microseconds, .1234567 gives 123456.
TEST(DateTimeParse, FormsZonesAndRejects) {
  // The numbers are the fields as read back after conversion, not as written in the text.
  struct Case {
    const char* text;
    bool utc;
    int y, mo, d, h, mi, s, us;
  };
  const std::vector<Case> good = {
      {"2026-03-07", false, 2026, 3, 7, 0, 0, 0, 0},
      {"20260307", false, 2026, 3, 7, 0, 0, 0, 0},
      {"2026-03-07T10:05", false, 2026, 3, 7, 10, 5, 0, 0},
      {"2026-03-07 10:05:09.123", false, 2026, 3, 7, 10, 5, 9, 123000},
      {"2026-03-07T10:05:09.1234567Z", true, 2026, 3, 7, 10, 5, 9, 123456},
      {"2026-03-07T23:30:00-05:00", true, 2026, 3, 8, 4, 30, 0, 0},
      {"2026-03-07T01:00:00+0700", true, 2026, 3, 6, 18, 0, 0, 0},
      {"2024-02-29T00:00:00z", true, 2024, 2, 29, 0, 0, 0, 0},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.text);
    auto t = DateTime::parseIso(c.text);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->isUtc(), c.utc);
    EXPECT_EQ(std::vector<int>(
                  {t->year(), t->month(), t->day(), t->hour(), t->minute(), t->second(), t->microsecond()}),
              std::vector<int>({c.y, c.mo, c.d, c.h, c.mi, c.s, c.us}));
  }
  // The same instant whichever zone the text names.
  EXPECT_EQ(DateTime::parseIso("2026-03-07T10:00:00+07:00")->epochMillis(),
            DateTime::parseIso("2026-03-07T03:00:00Z")->epochMillis());
  // Pins the absolute value, since the comparison above would also hold if both texts were off by
  // the same amount.
  EXPECT_EQ(DateTime::parseIso("2026-03-07T03:00:00Z")->epochMillis(), 1772852400000);
  // Values out of range are refused, not carried over: 30 February does not become 2 March.
  // One-digit fields, a "T" with no time and a leading blank are refused too.
  for (const char* bad : {"", "kemarin", "2026-13-01", "2026-02-30", "2025-02-29", "2026-03-07T24:00",
                          "2026-03-07T10:60", "2026-03-07T10:00:00+25:00", "2026-3-7", "2026-03-07T", " 2026-03-07"}) {
    EXPECT_FALSE(DateTime::parseIso(bad)) << bad;
  }
  // 2026-03-09 is a Monday.
  EXPECT_EQ(DateTime::parseIso("2026-03-09")->weekday(), 1);
  // Weeks run from Monday as 1 to Sunday as 7, so Sunday is not 0.
  EXPECT_EQ(DateTime::parseIso("2026-03-08T12:00:00Z")->weekday(), 7);
}

// The reader before it was written by hand: a regular expression, whose matcher recursed once per
// character (100,000 fraction digits overflowed the stack). Kept here as the reference for the
// forms and answers, on texts short enough for it and years small enough for its arithmetic.
std::optional<DateTime> formerParseIso(const std::string& text) {
  // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction, 8 the whole zone and 9 to 11 its
  // sign, hours and minutes. The year takes up to six digits but gives back what month and day
  // need: "20260307" is first tried as 202603 and ends as 2026, 03, 07. Static, so it is compiled
  // once for the thousands of calls.
  static const std::regex re(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)");
  std::smatch m;
  if (!std::regex_match(text, m, re)) return std::nullopt;
  // A part that is absent counts as 0, so a date alone means midnight.
  auto num = [&](int i) { return m[i].matched ? std::stoi(m[i].str()) : 0; };
  const int y = num(1), mo = num(2), d = num(3), h = num(4), mi = num(5), s = num(6);
  int us = 0;
  if (m[7].matched) {
    // Cut to six digits, then padded on the right, as the digits are decimal places: "123" becomes
    // "123000", not 123 microseconds.
    std::string f = m[7].str().substr(0, 6);
    f.resize(6, '0');
    us = std::stoi(f);
  }
  static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is tested first, so monthDays is never indexed with month 0 or 13. The tests also
  // have to come before the arithmetic below, which would turn an impossible day into a
  // neighbouring date.
  if (mo < 1 || mo > 12 || d < 1 || d > (mo == 2 && leap ? 29 : monthDays[mo - 1]) || h > 23 || mi > 59 || s > 59)
    return std::nullopt;
  std::int64_t offset = 0;
  // Group 9 is unmatched for "Z", so the offset stays 0. For +07:00 it is 25200 seconds,
  // subtracted later because local time there is ahead of UTC.
  if (m[9].matched) {
    if (num(10) > 23 || num(11) > 59) return std::nullopt;
    offset = (num(10) * 3600 + num(11) * 60) * (m[9].str() == "-" ? -1 : 1);
  }
  // Without a zone the fields are wall time on this machine, so GLib applies the local time zone.
  // It returns null for dates it cannot represent, which counts as a rejection.
  if (!m[8].matched) {
    GDateTime* g = g_date_time_new_local(y, mo, d, h, mi, s);
    if (!g) return std::nullopt;
    const std::int64_t secs = g_date_time_to_unix(g);
    g_date_time_unref(g);
    return DateTime::fromEpochMicros(secs * 1000000 + us, false);
  }
  // Years are counted from March, which puts the leap day at the end: January and February belong
  // to the year before.
  std::int64_t yy = y - (mo <= 2);
  // Integer division rounds towards zero, so negative years need the shift by 399. For yy = -987
  // the era is -3 and yoe 213, which keeps yoe within 0 to 399.
  const std::int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
  const std::int64_t yoe = yy - era * 400;
  const std::int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  // For 2026-03-07: era 5, yoe 26, doy 6, so 730485 + 9490 + 6 - 0 + 6 - 719468 = 20519 days since
  // 1970-01-01.
  const std::int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  const std::int64_t secs = days * 86400 + h * 3600 + mi * 60 + s - offset;
  return DateTime::fromEpochMicros(secs * 1000000 + us, true);
}

// Puts acceptance, instant, zone flag and calendar fields into one text, so a single comparison
// covers them all and a mismatch shows which part differs. A rejected text is "none".
std::string describe(const std::optional<DateTime>& t) {
  if (!t) return "none";
  return std::to_string(t->epochMicros()) + (t->isUtc() ? " utc " : " local ") + t->dateText() + " " +
         std::to_string(t->hour()) + ":" + std::to_string(t->minute()) + ":" + std::to_string(t->second()) + "." +
         std::to_string(t->microsecond());
}

TEST(DateTimeParse, SameFormsAndAnswersAsTheFormerReader) {
  // Texts put together from right and wrong pieces of each field, so that every separator, digit
  // count and zone form meets every other.
  const std::vector<std::string> signs = {"", "+", "-"};
  // In each of these lists the first piece must be a well-formed one, because pick() favours it.
  // The first pieces together make "20260307T10:05:09.123".
  const std::vector<std::string> years = {"2026", "0987", "002026", "02024", "202", "1", "9999"};
  const std::vector<std::string> seps = {"", "-", "--", "/"};
  const std::vector<std::string> months = {"03", "3", "13", "02", "00", "12"};
  const std::vector<std::string> days = {"07", "29", "30", "7", "00", "31"};
  const std::vector<std::string> joins = {"T", " ", "t", "TT"};
  const std::vector<std::string> hours = {"10", "23", "24", "1", "", "00"};
  const std::vector<std::string> minutes = {":05", "", "05", ":5", ":", ":59", ":60"};
  const std::vector<std::string> seconds = {":09", "", "09", ":60", ":", "9"};
  const std::vector<std::string> fractions = {".123", "", ",1234567", ".", ".x", ".000001", "1"};
  const std::vector<std::string> zones = {"",     "Z", "z",  " Z", "+07",   "+0700",   "-07:00", "+25:00",
                                          "+07:", " ", "+7", "x",  "-0760", " +05:30", "ZZ",     "+07:00:00"};
  // The fixed seed repeats the same draws, so a text that fails comes up again on the next run.
  std::mt19937 rng(20260307);
  // Half the time the first (well-formed) piece, so that many texts are dates.
  auto pick = [&](const std::vector<std::string>& v) { return rng() % 2 ? v[0] : v[rng() % v.size()]; };
  std::size_t accepted = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string t = pick(signs) + pick(years) + pick(seps) + pick(months) + pick(seps) + pick(days);
    // Every fifth text is a date without a time.
    if (i % 5 != 0) t += pick(joins) + pick(hours) + pick(minutes) + pick(seconds) + pick(fractions) + pick(zones);
    const auto now = DateTime::parseIso(t);
    EXPECT_EQ(describe(now), describe(formerParseIso(t))) << '"' << t << '"';
    accepted += now.has_value();
  }
  EXPECT_GT(accepted, 1000u);  // the pieces do make dates, not only rejects
}

TEST(DateTimeParse, LongAndOutOfRangeTexts) {
  // Six ones count as 111111 microseconds, which is why the first case below ends in 111
  // milliseconds.
  const std::string digits(100000, '1');
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      // The fraction is read in one pass whatever its length; its first six digits count.
      {"2026-03-07T03:00:00." + digits + "Z", 1772852400111},
      {"2026-03-07T03:00:00." + digits + "x", std::nullopt},
      {"2026-03-07" + digits, std::nullopt},
      // 100,000,000 days either side of the epoch hold; a second more is out of range.
      {"+275760-09-13T00:00:00Z", 8640000000000000},
      {"+275760-09-13T00:00:01Z", std::nullopt},
      {"-271821-04-20T00:00:00Z", -8640000000000000},
      {"-271821-04-19T23:59:59Z", std::nullopt},
      {"+999999-12-31T23:59:59Z", std::nullopt},
      {"-999999-01-01T00:00:00+23:59", std::nullopt},
      {"+999999-12-31T23:59:59", std::nullopt},  // local: beyond the calendar GLib keeps
  };
  for (const auto& [text, millis] : cases) {
    // Some of these texts hold 100,000 digits, so the trace is cut short.
    SCOPED_TRACE(text.substr(0, 40));
    const auto t = DateTime::parseIso(text);
    // Once both sides agree on having a value, testing t is enough to read millis as well.
    ASSERT_EQ(t.has_value(), millis.has_value());
    if (t) {
      EXPECT_EQ(t->epochMillis(), *millis);
    }
  }
  // Kept out of the table because the instant of a local time depends on the machine's time zone;
  // the microsecond does not. The comma is accepted in place of the point.
  const auto local = DateTime::parseIso("2026-03-07T03:00:00," + digits);
  ASSERT_TRUE(local);
  EXPECT_FALSE(local->isUtc());
  EXPECT_EQ(local->microsecond(), 111111);
}

// Type and parameter names are lowercased and the spacing made uniform, while a semicolon inside
// quotes does not split the parameter.
TEST(MediaTypes, ParseAndFallback) {
  const std::vector<std::pair<std::string, std::string>> parsed = {
      {"image/png", "image/png"},
      {"Image/JPEG", "image/jpeg"},
      {" image/webp ; Q=0.5", "image/webp; q=0.5"},
      {"multipart/x; boundary=\"a;b\"", "multipart/x; boundary=\"a;b\""},
  };
  for (const auto& [in, out] : parsed) EXPECT_EQ(parseMediaType(in), out) << in;

  const std::vector<std::pair<std::string, std::string>> dm = {
      {"image/png", "image/png"},    {"IMAGE/PNG", "image/png"}, {"png", "image/jpeg"},
      {"image/png/x", "image/jpeg"}, {"", "image/jpeg"},
  };
  for (const auto& [in, out] : dm) EXPECT_EQ(mt(in), out) << in;

  // Only a detail that is text gives a message; a list, a number, a body that is not an object and
  // one that is not JSON give none.
  EXPECT_EQ(errMsg(R"({"detail":"x"})"), "x");
  for (const char* none : {R"({"detail":["x"]})", R"({"detail":1})", "[]", "no", "{}"})
    EXPECT_FALSE(errMsg(none)) << none;
}

// Here the fake keeps state instead of giving fixed answers, so what one operation writes has to
// show up when another reads it.
class Stores : public ApiTest {};

// Pages hold 30 items, newest first: of 35, the first page starts with n35 and the second holds
// the last 5 down to n1. The missing nextBeforeId is what marks the end.
TEST_F(Stores, InboxPagesAndReadMarks) {
  routes::InboxStore inbox(fake);
  for (int i = 1; i <= 35; ++i) inbox.add("n" + std::to_string(i));
  auto first = await(fetchNotifications(*auth));
  ASSERT_EQ(first.items.size(), 30u);
  EXPECT_EQ(first.items.front().title, "n35");
  ASSERT_TRUE(first.nextBeforeId);
  auto second = await(fetchNotifications(*auth, first.nextBeforeId));
  ASSERT_EQ(second.items.size(), 5u);
  EXPECT_EQ(second.items.back().title, "n1");
  EXPECT_FALSE(second.nextBeforeId);
  // Still 35 after both pages were fetched: reading the inbox marks nothing, that takes the
  // explicit call below.
  EXPECT_EQ(await(fetchNotifUnreadCount(*auth)), 35);
  await(markNotificationsRead(*auth));
  EXPECT_EQ(await(fetchNotifUnreadCount(*auth)), 0);
}

// User 7 is the signed-in side and 15 the peer. The order matters: the unread count is checked
// before markDmRead clears it, and the block comes last because sending is refused from then on.
TEST_F(Stores, DirectMessagesRoundTrip) {
  routes::DmStore dms(fake, 7);
  dms.setPeerName(15, "Budi");
  dms.addMessage(15, 7, "Assalamu'alaikum");
  auto sent = await(sendDmRest(*auth, 15, "Wa'alaikumussalam", {"https://cdn/p.jpg", std::nullopt, 10, 20}));
  EXPECT_EQ(sent.senderId, 7);
  EXPECT_EQ(sent.imageUrl, "https://cdn/p.jpg");
  auto conv = await(fetchConversations(*auth));
  ASSERT_EQ(conv.size(), 1u);
  EXPECT_EQ(conv[0].peerName, "Budi");
  EXPECT_EQ(conv[0].lastBody, "Wa'alaikumussalam");
  // Two messages exist but only the peer's counts as unread, not the one just sent.
  EXPECT_EQ(conv[0].unread, 1);
  await(markDmRead(*auth, 15));
  auto msgs = await(fetchDmMessages(*auth, 15));
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_TRUE(msgs[0].readAt);
  await(dmBlock(*auth, 15, true));
  EXPECT_TRUE(await(dmBlockStatus(*auth, 15)));
  EXPECT_EQ(outcome(sendDmRest(*auth, 15, "x")), "Exception: Pengguna diblokir");
  await(setAllowDm(*auth, false));
  EXPECT_FALSE(await(fetchAllowDm(*auth)));
}

TEST_F(Stores, GroupTasksAndPersonalReading) {
  routes::GroupStore group(fake, 5, "Tadarus");
  NewGroupTask t;
  t.pageStart = 1, t.pageEnd = 4;
  await(addGroupTask(*auth, 5, t));
  auto g = await(groupDetail(*auth, 5));
  ASSERT_EQ(g.tugas.size(), 1u);
  await(claimTask(*auth, g.tugas[0].id, 1, 2));
  // groupDetail returns a snapshot, so the group is fetched again after the claim.
  g = await(groupDetail(*auth, 5));
  ASSERT_TRUE(g.tugas[0].claimerOf(7));
  EXPECT_EQ(await(fetchTaskGroupId(*auth, g.tugas[0].id)), 5);
  // The claim is given up before the division, which then removes this one task, creates three and
  // ends the last on page 604.
  await(unclaimTask(*auth, g.tugas[0].id));
  EXPECT_FALSE(await(groupDetail(*auth, 5)).tugas[0].claimed());
  auto divided = await(autoDivideTasks(*auth, 5, 3, true, ""));
  EXPECT_EQ(divided.created, 3);
  EXPECT_EQ(divided.removed, 1);
  EXPECT_EQ(await(groupDetail(*auth, 5)).tugas.back().pageEnd, 604);

  routes::NgajiStore ngaji(fake);
  await(saveNgajiPosition(*auth, 42));
  await(saveNgajiTarget(*auth, NgajiTarget{"harian", std::nullopt, 4, std::nullopt}));
  await(saveNgajiReminder(*auth, NgajiReminder{true, {"05:00"}}));
  auto state = await(fetchNgaji(*auth));
  EXPECT_EQ(state.lastPage, 42);
  EXPECT_TRUE(state.target.aktif());
  EXPECT_EQ(state.target.pagesPerDay, 4);
  auto rem = await(fetchNgajiReminder(*auth));
  EXPECT_TRUE(rem.enabled);

  // Push starts on and email off. Turning email on must leave push as it was.
  routes::NotifPrefsStore prefs(fake, Json::array({routes::notifPref("task", true, false, false)}));
  await(setNotificationPref(*auth, "task", "email", true));
  auto list = await(fetchNotificationPrefs(*auth));
  EXPECT_TRUE(list[0].email);
  EXPECT_TRUE(list[0].push);
}

}  // namespace
}  // namespace td::api::test
