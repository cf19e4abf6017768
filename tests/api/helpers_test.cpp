// Number and date formats, media types, and the fake's stateful stores driven by the operations.
#include "api/request.h"
#include "api_fixture.h"

namespace td::api::test {
namespace {

using fake::Json;

TEST(FmtNum, GroupsOfThree) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0"},         {999, "999"},       {1000, "1.000"},         {100000, "100.000"},
      {1234567, "1.234.567"}, {-5, "-5"},   {-1000, "-1.000"},       {-999999, "-999.999"},
      {INT64_MIN, "-9.223.372.036.854.775.808"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(fmtNum(n), text) << n;
}

TEST(DateTimeParse, FormsZonesAndRejects) {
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
    EXPECT_EQ(std::vector<int>({t->year(), t->month(), t->day(), t->hour(), t->minute(), t->second(), t->microsecond()}),
              std::vector<int>({c.y, c.mo, c.d, c.h, c.mi, c.s, c.us}));
  }
  // The same instant whichever zone the text names.
  EXPECT_EQ(DateTime::parseIso("2026-03-07T10:00:00+07:00")->epochMillis(),
            DateTime::parseIso("2026-03-07T03:00:00Z")->epochMillis());
  EXPECT_EQ(DateTime::parseIso("2026-03-07T03:00:00Z")->epochMillis(), 1772852400000);
  for (const char* bad : {"", "kemarin", "2026-13-01", "2026-02-30", "2025-02-29", "2026-03-07T24:00", "2026-03-07T10:60",
                          "2026-03-07T10:00:00+25:00", "2026-3-7", "2026-03-07T", " 2026-03-07"}) {
    EXPECT_FALSE(DateTime::parseIso(bad)) << bad;
  }
  // 2026-03-09 is a Monday.
  EXPECT_EQ(DateTime::parseIso("2026-03-09")->weekday(), 1);
  EXPECT_EQ(DateTime::parseIso("2026-03-08T12:00:00Z")->weekday(), 7);
}

TEST(MediaTypes, ParseAndFallback) {
  const std::vector<std::pair<std::string, std::string>> parsed = {
      {"image/png", "image/png"},
      {"Image/JPEG", "image/jpeg"},
      {" image/webp ; Q=0.5", "image/webp; q=0.5"},
      {"multipart/x; boundary=\"a;b\"", "multipart/x; boundary=\"a;b\""},
  };
  for (const auto& [in, out] : parsed) EXPECT_EQ(parseMediaType(in), out) << in;

  const std::vector<std::pair<std::string, std::string>> dm = {
      {"image/png", "image/png"}, {"IMAGE/PNG", "image/png"}, {"png", "image/jpeg"}, {"image/png/x", "image/jpeg"}, {"", "image/jpeg"},
  };
  for (const auto& [in, out] : dm) EXPECT_EQ(mt(in), out) << in;

  EXPECT_EQ(errMsg(R"({"detail":"x"})"), "x");
  for (const char* none : {R"({"detail":["x"]})", R"({"detail":1})", "[]", "no", "{}"}) EXPECT_FALSE(errMsg(none)) << none;
}

class Stores : public ApiTest {};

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
  EXPECT_EQ(await(fetchNotifUnreadCount(*auth)), 35);
  await(markNotificationsRead(*auth));
  EXPECT_EQ(await(fetchNotifUnreadCount(*auth)), 0);
}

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
  g = await(groupDetail(*auth, 5));
  ASSERT_TRUE(g.tugas[0].claimerOf(7));
  EXPECT_EQ(await(fetchTaskGroupId(*auth, g.tugas[0].id)), 5);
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

  routes::NotifPrefsStore prefs(fake, Json::array({routes::notifPref("task", true, false, false)}));
  await(setNotificationPref(*auth, "task", "email", true));
  auto list = await(fetchNotificationPrefs(*auth));
  EXPECT_TRUE(list[0].email);
  EXPECT_TRUE(list[0].push);
}

}  // namespace
}  // namespace td::api::test
