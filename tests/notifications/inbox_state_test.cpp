// The inbox's and the notification settings' logic against the fake service, without widgets:
// ages against a fixed clock, types, paging, the read mark and the unread count, what a link
// opens, and the switches' saves.
#include <gtest/gtest.h>

#include <set>

#include "../frame/fake_url_launcher.h"
#include "api/date_time.h"
#include "core/scheduler.h"
#include "frame/deep_link_service.h"
#include "notifications/notification_settings_state.h"
#include "notifications/notifications_state.h"
#include "social_env.h"

namespace td {
namespace {

using namespace std::chrono_literals;
using fake::Fault;
using test::Json;
namespace routes = test::routes;

// Stands where the screen would be, so the state objects run without a window. It keeps each
// message in the order it came, for tests that compare the exact text, and reports itself shown
// unless a test changes isShown.
class FakeHost : public ui::ScreenHost {
public:
  bool shown() const override { return isShown; }
  void rebuild() override { ++rebuilds; }
  void showMessage(std::string text) override { messages.push_back(std::move(text)); }
  bool isShown = true;
  int rebuilds = 0;
  std::vector<std::string> messages;
};

// Pins the clock to one instant, so each age is an exact number of seconds and no case depends on
// when the test runs.
TEST(InboxTimes, Ages) {
  const api::DateTime now = *api::DateTime::parseIso("2026-12-16T10:00:00Z");
  const std::int64_t ms = now.epochMillis();
  setEpochMillisSource([ms] { return ms; });
  // Takes seconds back from the fixed instant; a negative number goes forward, so before(-3600) is
  // 11:00 against a clock at 10:00.
  auto before = [&](std::int64_t seconds) {
    return api::DateTime::fromEpochMicros(now.epochMicros() - seconds * 1000000, false);
  };
  struct Case {
    std::optional<api::DateTime> time;
    std::string shown;
  };
  // The ages sit just short of the next unit and show that units are cut down, not rounded: 3599
  // seconds is still 59 minutes, 23 hours and 3599 seconds is one second short of a day, and 6
  // days 23 hours stays at 6 days. At 8 days the text has become a date.
  const Case cases[] = {
      {std::nullopt, ""},
      {before(-3600), "baru saja"},  // in the future
      {before(0), "baru saja"},
      {before(59), "baru saja"},
      {before(61), "1 mnt"},
      {before(3599), "59 mnt"},
      {before(3 * 3600 + 59 * 60), "3 jam"},
      {before(23 * 3600 + 3599), "23 jam"},
      {before(6 * 86400 + 23 * 3600), "6 hari"},
      {before(8 * 86400),
       [&] {
         // The expected date is worked out in the machine's own zone, because the day depends on
         // it: eight days back is 8/12/2026 in UTC but already 9/12/2026 at UTC+14.
         const auto t = before(8 * 86400).toLocal();
         return std::to_string(t.day()) + "/" + std::to_string(t.month()) + "/" + std::to_string(t.year());
       }()},
      {api::DateTime::localDate(2025, 2, 3), "3/2/2025"},
  };
  for (const auto& c : cases) EXPECT_EQ(timeAgo(c.time), c.shown);
  // A missing time does not count as today, and three days back is another calendar day in
  // whatever zone the test runs.
  EXPECT_FALSE(isToday(std::nullopt));
  EXPECT_TRUE(isToday(api::DateTime::fromEpochMicros(now.epochMicros(), true)));
  EXPECT_FALSE(isToday(before(3 * 86400)));
  // The source is shared by the whole process; left in place, it would hold later tests at this
  // instant.
  setEpochMillisSource(nullptr);
}

TEST(InboxTimes, TypesTheirIconsAndTones) {
  // The tones are taken from one type each and compared only with one another, so a change of
  // palette does not break the test. The three inequalities matter: if all tones were equal, each
  // tone check in the table below would pass without proving anything.
  const NotifTone green = toneFor("broadcast"), gold = toneFor("rank_up"), rose = toneFor("wall_like");
  EXPECT_NE(green, gold);
  EXPECT_NE(green, rose);
  EXPECT_NE(gold, rose);
  struct Case {
    const char* type;
    std::string icon;
    NotifTone tone;
  };
  // The last two rows are the fallback: an empty type and one the app does not know both get the
  // bell and the green tone, so a type new to the service can still be drawn.
  const Case cases[] = {
      {"broadcast", "megaphone", green},
      {"daily_reminder", "alarm-clock", green},
      {"due_soon", "alarm-clock", green},
      {"task_added", "clipboard-list", green},
      {"task_claimed", "clipboard-list", green},
      {"task_kicked", "clipboard-list", green},
      {"koordinator_invited", "person-add", gold},
      {"khatam_milestone", ui::icons::book.name, green},
      {"khatam_closed", "award", gold},
      {"rank_up", ui::icons::trophy.name, gold},
      {"wall_post", "chats", green},
      {"wall_comment", "chats", green},
      {"wall_like", "heart", rose},
      {"dm", ui::icons::chat.name, green},
      {"", ui::icons::bell.name, green},
      {"something_new", ui::icons::bell.name, green},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(iconFor(c.type).name), c.icon) << c.type;
    EXPECT_EQ(toneFor(c.type), c.tone) << c.type;
    // Every icon of the table is one the kit can draw.
    EXPECT_TRUE(ui::iconPixbuf(iconFor(c.type), 20, palette::green)) << c.type;
  }
}

// Signs in and fills the inbox with 65 entries. The service hands out 30 at a time, newest first,
// so they make two full pages and a rest of five: 65 to 36, 35 to 6, 5 to 1.
class InboxStateTest : public test::SignedInTest {
protected:
  void SetUp() override {
    SignedInTest::SetUp();
    inbox.emplace(fake);
    for (int i = 1; i <= 65; ++i) inbox->add("Kabar " + std::to_string(i));
  }
  // Reads the request log rather than the state, so a page asked for in vain shows up too. A
  // request without before_id, which is how a first page is asked for, becomes "-".
  std::vector<std::string> beforeIds() {
    std::vector<std::string> out;
    for (const auto& r : fake.find("GET", "/me/notifications")) out.push_back(r.queryParam("before_id").value_or("-"));
    return out;
  }

  std::optional<routes::InboxStore> inbox;
  FakeHost host;
};

// Walks the whole inbox. Each further page is asked for with the id the last one named, and once
// the service names none, loadMore sends nothing.
TEST_F(InboxStateTest, PagesFollowTheIdToContinueFromUntilTheServiceHasNoMore) {
  NotificationsScreenState state(*context, host);
  EXPECT_TRUE(state.loading());
  test::await(state.loadFirst());
  EXPECT_FALSE(state.loading());
  ASSERT_EQ(state.items().size(), 30u);
  EXPECT_EQ(state.items()[0].title, "Kabar 65");
  // The id to continue from is that of the last entry shown: 65 down to 36 makes 30 entries, and
  // the next page starts below 36.
  EXPECT_EQ(state.nextBeforeId(), 36);
  // The read mark follows the first page, and the unread count follows the mark.
  ASSERT_TRUE(test::runUntil([&] { return context->signals->notifUnread.get() == 0 && inbox->unread() == 0; }));
  EXPECT_EQ(fake.count("POST", "/me/notifications/read"), 1u);

  test::await(state.loadMore());
  test::await(state.loadMore());
  EXPECT_EQ(state.items().size(), 65u);
  EXPECT_EQ(state.items().back().title, "Kabar 1");
  EXPECT_TRUE(state.exhausted());
  test::await(state.loadMore());
  // Four pages were wanted but three requested: the last loadMore came after the end and left no
  // trace in the log.
  EXPECT_EQ(beforeIds(), (std::vector<std::string>{"-", "36", "6"}));
}

// Sets two outcomes apart: a failed page leaves the list and its id as they were, so the same page
// can be asked for again, while an empty page is an answer and ends the paging.
TEST_F(InboxStateTest, AFailedPageChangesNothingAndAPageOfNothingEndsThePaging) {
  NotificationsScreenState state(*context, host);
  test::await(state.loadFirst());
  routes::on(fake, routes::kNotifications, fake::json(500, Json::object()));
  test::await(state.loadMore());
  EXPECT_EQ(state.items().size(), 30u);
  EXPECT_EQ(state.nextBeforeId(), 36);
  EXPECT_FALSE(state.loadingMore());
  EXPECT_FALSE(state.exhausted());
  // A layout near the end does not try again; the user's scroll does.
  test::await(state.loadMore(false));
  // The first page and the failed one make two; the call with false sent nothing.
  EXPECT_EQ(fake.count("GET", "/me/notifications"), 2u);
  // A service that keeps naming an id but sends nothing more.
  routes::on(fake, routes::kNotifications, fake::json(200, {{"items", Json::array()}, {"next_before_id", 36}}));
  test::await(state.loadMore());
  // The answer still names 36, so it is the lack of entries that ends the paging here, not a
  // missing id.
  EXPECT_TRUE(state.exhausted());
  test::await(state.loadMore());
  EXPECT_EQ(fake.count("GET", "/me/notifications"), 3u);
}

// Pages whose id to continue from does not move on to older entries, or that repeat entries shown:
// the paging ends at the first such page (the request log shows what was asked), and no
// notification is listed twice.
TEST_F(InboxStateTest, ACursorThatDoesNotMoveOnEndsThePagingAndNothingIsListedTwice) {
  // Builds a page from the newest id down to the oldest, both included: page(65, 36, 36) holds 30
  // entries. Without a next id the field is sent as null, which is how the service says there is
  // no more.
  auto page = [](std::int64_t from, std::int64_t to, std::optional<std::int64_t> next) {
    Json items = Json::array();
    for (auto id = from; id >= to; --id) items.push_back(routes::notification(id, "N" + std::to_string(id)));
    return fake::json(200, {{"items", items}, {"next_before_id", next ? Json(*next) : Json()}});
  };
  struct Case {
    const char* name;
    std::vector<fake::Response> pages;  // the first page, then each further one (the last repeats)
    std::vector<std::string> asked;
    std::size_t listed;
  };
  // In the third case the second page, 40 to 11, repeats 40 to 36 and adds 25 entries, so 55 are
  // listed; it brought something new and its id moved on from 36 to 11, so paging continues and
  // the last ten make 65. In the second case the id goes from 36 back up to 50: the page's entries
  // are kept, giving 60, but nothing more is asked for.
  const Case cases[] = {
      {"the same page and id every time", {page(63, 34, 34)}, {"-", "34"}, 30},
      {"an id that goes back to newer entries", {page(65, 36, 36), page(35, 6, 50)}, {"-", "36"}, 60},
      {"pages that overlap", {page(65, 36, 36), page(40, 11, 11), page(10, 1, std::nullopt)}, {"-", "36", "11"}, 65},
      // Each condition alone ends the paging: an id that stays while every page brings new entries
      // (what came is kept), and an id that moves on while every page repeats the entries shown.
      {"the same id with new entries every time",
       {page(65, 36, 36), page(35, 26, 36), page(25, 16, 36), page(15, 6, 36), page(5, 1, 36)},
       {"-", "36"},
       40},
      {"an id that moves on over the same entries",
       {page(65, 36, 36), page(65, 36, 30), page(65, 36, 20), page(65, 36, 10)},
       {"-", "36"},
       30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The count is shared so that copies of the handler go on from the same number, and the
    // handler owns its copy of the pages because the route stays set after this pass of the loop.
    // Once the pages run out, the last one is served again.
    auto served = std::make_shared<std::size_t>(0);
    auto pages = c.pages;
    routes::on(fake, routes::kNotifications,
               [served, pages](const fake::Request&) { return pages[std::min((*served)++, pages.size() - 1)]; });
    // The log would otherwise still hold the requests of the case before, and beforeIds would
    // report them as well.
    fake.clearLog();
    NotificationsScreenState state(*context, host);
    test::await(state.loadFirst());
    // Four scrolls are more than any case needs, so paging that failed to stop would show as extra
    // requests in the log.
    for (int scroll = 0; scroll < 4; ++scroll) test::await(state.loadMore());
    EXPECT_TRUE(state.exhausted());
    EXPECT_EQ(beforeIds(), c.asked);
    EXPECT_EQ(state.items().size(), c.listed);
    std::set<std::int64_t> ids;
    // insert reports false for an id already in the set, which names the repeated entry instead of
    // only giving a wrong count.
    for (const auto& n : state.items()) EXPECT_TRUE(ids.insert(n.id).second) << "listed twice: " << n.id;
  }
}

// Holds the answers back so that they can be given in the wrong order: the refresh first, then the
// page asked for before it.
TEST_F(InboxStateTest, ARefreshDuringPagingDropsTheOlderPageAndPagingGoesOn) {
  NotificationsScreenState state(*context, host);
  test::await(state.loadFirst());
  std::vector<fake::Responder> held;
  fake.onAsync("GET", "/me/notifications", [&](const fake::Request&, fake::Responder r) { held.push_back(r); });
  auto more = state.loadMore();
  // Waiting for each request to arrive fixes the order in `held`: 0 is the older page, 1 the
  // refresh, 2 the page after it.
  ASSERT_TRUE(test::runUntil([&] { return held.size() == 1; }));
  EXPECT_TRUE(state.loadingMore());
  auto first = state.loadFirst();
  ASSERT_TRUE(test::runUntil([&] { return held.size() == 2; }));
  // The refresh ends the paging state as it starts, before either request is answered.
  EXPECT_FALSE(state.loadingMore());
  auto page = [](std::int64_t from, std::int64_t to, std::optional<std::int64_t> next) {
    Json items = Json::array();
    for (auto id = from; id >= to; --id) items.push_back(routes::notification(id, "N" + std::to_string(id)));
    return fake::json(200, {{"items", items}, {"next_before_id", next ? Json(*next) : Json()}});
  };
  held[1](page(70, 41, 41));  // the refresh
  test::await(first);
  held[0](page(35, 6, 6));  // the older list's page arrives late
  test::await(more);
  ASSERT_EQ(state.items().size(), 30u);
  EXPECT_EQ(state.items().back().title, "N41");
  // Had the late page been taken, the list would hold 60 entries and continue from 6, leaving a
  // gap between 41 and 35.
  EXPECT_EQ(state.nextBeforeId(), 41);
  auto next = state.loadMore();
  ASSERT_TRUE(test::runUntil([&] { return held.size() == 3; }));
  EXPECT_EQ(fake.find("GET", "/me/notifications").back().queryParam("before_id"), "41");
  held[2](page(40, 11, 11));
  test::await(next);
  EXPECT_EQ(state.items().size(), 60u);
}

// One state goes through three failures in a row, so each text must also replace the one before. A
// detail sent by the service is shown alone; without one, the text is made from the status.
TEST_F(InboxStateTest, AFirstPageFailureShowsTheTextWithoutItsPrefix) {
  NotificationsScreenState state(*context, host);
  for (auto [answer, shown] : {std::pair{fake::json(401, Json::object()), "Sesi berakhir (401)"},
                               std::pair{fake::detail(503, "Sedang perawatan"), "Sedang perawatan"},
                               std::pair{fake::json(502, Json::object()), "Gagal (502)"}}) {
    routes::on(fake, routes::kNotifications, answer);
    test::await(state.loadFirst());
    EXPECT_EQ(state.error(), shown);
    EXPECT_FALSE(state.loading());
  }
  // Nothing was shown, so nothing may be marked as read: the mark is sent only after a first page
  // has arrived.
  EXPECT_EQ(fake.count("POST", "/me/notifications/read"), 0u);
}

// Sends links through the real in-app routing with its ends replaced: groups opened go to a list,
// web pages to a fake browser.
TEST_F(InboxStateTest, WhatALinkOpens) {
  test::FakeUrlLauncher browser;
  context->urlOpener = browser.opener();
  context->linkOpener = [](std::string address) { return DeepLinkService::openInternal(std::move(address)); };
  std::vector<std::int64_t> groups;
  DeepLinkService::resetForTests();
  DeepLinkService::setNavigator({[] { return true; }, [&](const Auth&, std::int64_t id) { groups.push_back(id); }});
  // Only task 5 has a group, 21; any other task finds none.
  DeepLinkService::setTaskGroupLookup([](const Auth&, std::int64_t task) -> Task<std::optional<std::int64_t>> {
    co_return task == 5 ? std::optional<std::int64_t>(21) : std::nullopt;
  });
  test::await(DeepLinkService::init(*auth));
  NotificationsScreenState state(*context, host);
  // Both lists are running totals over the cases. A row holds what the earlier ones opened plus
  // its own, so a row equal to the one before says that its link opened nothing.
  struct Case {
    std::optional<std::string> url;
    std::vector<std::int64_t> groups;
    std::vector<std::string> browsed;
  };
  // The service's own address is not enough to stay in the app: /g/3 opens a group, /kabar/ramadan
  // goes to the browser. The scheme is matched without regard to case and the address handed on as
  // written; mailto, file, unreadable and missing links open nothing.
  const Case cases[] = {
      {"/t/5", {21}, {}},
      {"https://tadarima.id/g/3", {21, 3}, {}},
      {"/t/9", {21, 3}, {}},  // a task whose group is not found opens nothing
      {"https://tadarima.id/kabar/ramadan", {21, 3}, {"https://tadarima.id/kabar/ramadan"}},
      {"HTTP://tadarima.id/x", {21, 3}, {"https://tadarima.id/kabar/ramadan", "HTTP://tadarima.id/x"}},
      {"mailto:admin@tadarima.id", {21, 3}, {"https://tadarima.id/kabar/ramadan", "HTTP://tadarima.id/x"}},
      {"file:///etc/passwd", {21, 3}, {"https://tadarima.id/kabar/ramadan", "HTTP://tadarima.id/x"}},
      {"::not a uri", {21, 3}, {"https://tadarima.id/kabar/ramadan", "HTTP://tadarima.id/x"}},
      {std::nullopt, {21, 3}, {"https://tadarima.id/kabar/ramadan", "HTTP://tadarima.id/x"}},
  };
  for (const auto& c : cases) {
    api::AppNotification n;
    n.url = c.url;
    test::await(state.open(n));
    // Lets work still queued on the loop finish, so that a late opening is counted in its own case
    // and not the next.
    test::drain();
    EXPECT_EQ(groups, c.groups) << c.url.value_or("(none)");
    EXPECT_EQ(browser.opened, c.browsed) << c.url.value_or("(none)");
  }
  // The navigator refers to the local `groups`, so it must be dropped before this function
  // returns.
  DeepLinkService::resetForTests();
}

// ---- Notification settings ----

class SettingsStateTest : public test::SignedInTest {
protected:
  void SetUp() override {
    SignedInTest::SetUp();
    // The three rows differ on purpose: broadcast starts with push alone, due_soon comes with
    // nothing but its type, and rank_up has all but push.
    prefs.emplace(fake, Json::array({routes::notifPref("broadcast", true, false, false),
                                     {{"type", "due_soon"}},  // no label, no channels
                                     routes::notifPref("rank_up", false, true, true)}));
  }
  std::optional<routes::NotifPrefsStore> prefs;
  FakeHost host;
};

TEST_F(SettingsStateTest, ReadsTheTypesAndSavesOneSwitch) {
  NotificationSettingsScreenState state(*auth, host);
  EXPECT_TRUE(state.loading());
  test::await(state.load());
  ASSERT_TRUE(state.prefs());
  ASSERT_EQ(state.prefs()->size(), 3u);
  // A row without a label falls back to its type, and channels that are not sent read as off.
  EXPECT_EQ((*state.prefs())[1].label, "due_soon");
  EXPECT_FALSE((*state.prefs())[1].push || (*state.prefs())[1].whatsapp || (*state.prefs())[1].email);

  test::await(state.toggle("broadcast", "whatsapp", true));
  // The request names one channel of one type, not the whole row, so saving a switch cannot
  // overwrite another one.
  EXPECT_EQ(fake.last("PUT", "/me/notification-prefs")->json(),
            Json({{"notif_type", "broadcast"}, {"channel", "whatsapp"}, {"enabled", true}}));
  const auto& b = (*state.prefs())[0];
  EXPECT_TRUE(b.push && b.whatsapp && !b.email);
  EXPECT_TRUE(host.messages.empty());
}

// Overlaps saves and answers them out of order, to show that undoing a failed one touches that
// switch alone and goes back to the last accepted value, not simply to the one before the flip.
TEST_F(SettingsStateTest, AFailedSavePutsBackOnlyItsOwnSwitch) {
  NotificationSettingsScreenState state(*auth, host);
  test::await(state.load());
  std::vector<fake::Responder> held;
  fake.onAsync("PUT", "/me/notification-prefs", [&](const fake::Request&, fake::Responder r) { held.push_back(r); });
  // Each save waits for its request to arrive before the next begins, so `held` is in their order.
  auto email = state.toggle("broadcast", "email", true);
  ASSERT_TRUE(test::runUntil([&] { return held.size() == 1; }));
  auto push = state.toggle("broadcast", "push", false);
  ASSERT_TRUE(test::runUntil([&] { return held.size() == 2; }));
  // Both switches already show their new position though neither request has been answered.
  EXPECT_FALSE((*state.prefs())[0].push);
  EXPECT_TRUE((*state.prefs())[0].email);
  held[1](fake::json(200, {{"ok", true}}));  // push off: accepted
  test::await(push);
  held[0](fake::json(500, Json::object()));  // email on: refused
  test::await(email);
  const auto& b = (*state.prefs())[0];
  EXPECT_FALSE(b.push) << "the accepted change of the other channel stays";
  EXPECT_FALSE(b.email);
  EXPECT_EQ(host.messages, std::vector<std::string>{"Gagal menyimpan: PUT /me/notification-prefs \u2192 500"});

  // A failure of a switch flipped again meanwhile leaves the later flip alone.
  auto on = state.toggle("rank_up", "push", true);
  ASSERT_TRUE(test::runUntil([&] { return held.size() == 3; }));
  auto off = state.toggle("rank_up", "push", false);
  ASSERT_TRUE(test::runUntil([&] { return held.size() == 4; }));
  auto onAgain = state.toggle("rank_up", "push", true);
  ASSERT_TRUE(test::runUntil([&] { return held.size() == 5; }));
  held[2](fake::json(500, Json::object()));
  test::await(on);
  // The first of three flips has failed, but the switch was turned off and on again since. Undoing
  // it now would show off while the user's latest choice is on.
  EXPECT_TRUE((*state.prefs())[2].push);
  held[3](fake::json(200, {{"ok", true}}));
  test::await(off);
  held[4](fake::json(401, Json::object()));
  test::await(onAgain);
  // The second flip, to off, was accepted, so that is where the refused third one returns.
  EXPECT_FALSE((*state.prefs())[2].push) << "back to the last value the service accepted";
  EXPECT_EQ(host.messages.back(), "Gagal menyimpan: Sesi berakhir (401)");
}

// Runs the save against a clock moved by hand, so the minute passes at once.
TEST_F(SettingsStateTest, AStalledSaveFailsAfterAMinute) {
  NotificationSettingsScreenState state(*auth, host);
  test::await(state.load());
  FakeScheduler sched;
  setScheduler(&sched);
  // The stall applies to one request only: it reaches the service but gets no answer, so nothing
  // but the time limit can end the save.
  fake.script(routes::kNotifPrefsPut.key(), Fault::stallHead, 1);
  auto save = state.toggle("broadcast", "push", false);
  ASSERT_TRUE(test::runUntil([&] { return fake.count("PUT", "/me/notification-prefs") == 1; }));
  // Gives the client real time to finish what it does after sending, before the clock jumps.
  test::runFor(50ms);
  sched.advance(60s);
  ASSERT_TRUE(test::runUntil([&] { return save.done(); }));
  // The scheduler is a local of this test, so it must be taken out before the function ends.
  setScheduler(nullptr);
  EXPECT_TRUE((*state.prefs())[0].push);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_TRUE(host.messages[0].starts_with("Gagal menyimpan: ")) << host.messages[0];
  // The timed-out save is not sent a second time.
  EXPECT_EQ(fake.count("PUT", "/me/notification-prefs"), 1u);
}

TEST_F(SettingsStateTest, AFailedReadShowsItsText) {
  routes::on(fake, routes::kNotifPrefsGet, fake::json(503, Json::object()));
  NotificationSettingsScreenState state(*auth, host);
  test::await(state.load());
  EXPECT_FALSE(state.loading());
  // No list at all, which a screen can tell from a list that arrived empty.
  EXPECT_FALSE(state.prefs());
  EXPECT_EQ(state.error(), "GET /me/notification-prefs \u2192 503");
}

}  // namespace
}  // namespace td
