// The conversation list's and the chat's logic against the fake service, without widgets: the
// time texts against a fixed clock, previews, the list's loads, the chat's live events, sending
// texts and pictures, blocking, reporting and the privacy switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "api/date_time.h"
#include "core/scheduler.h"
#include "social/chat_state.h"
#include "social/messages_state.h"
#include "social_env.h"

namespace td {
namespace {

using namespace std::chrono_literals;
using fake::Fault;
using test::Json;
namespace routes = test::routes;

// Adds h and mi to the day's local midnight as elapsed time, not as a wall clock reading. On a day
// when the clocks change the two part: in Berlin local(2026, 3, 29, 12) is twelve hours after
// midnight, which a clock there shows as 13.00.
api::DateTime local(int y, int mo, int d, int h = 12, int mi = 0) {
  return api::DateTime::fromEpochMicros(api::DateTime::localDate(y, mo, d).epochMicros() +
                                            (std::int64_t(h) * 3600 + mi * 60) * 1000000,
                                        false);
}

// The zone and the wall clock for one test.
class FixedClock {
public:
  // The old TZ is copied into a string first, because the pointer from getenv may no longer hold
  // once setenv has run. tzset makes the C library take up the new zone.
  FixedClock(const char* zone, const api::DateTime& now) {
    if (const char* tz = std::getenv("TZ")) old_ = tz;
    setenv("TZ", zone, 1);
    tzset();
    set(now);
  }
  // Freezes time at the given instant until the next call. The lambda holds the milliseconds by
  // value, so the DateTime passed in may be a temporary.
  void set(const api::DateTime& now) {
    const std::int64_t ms = now.epochMillis();
    setEpochMillisSource([ms] { return ms; });
  }
  // Drops the fixed source and puts the environment back, so later tests in the same process don't
  // inherit this zone or time.
  ~FixedClock() {
    setEpochMillisSource(nullptr);
    if (old_.empty())
      unsetenv("TZ");
    else
      setenv("TZ", old_.c_str(), 1);
    tzset();
  }

private:
  // TZ as it was before the test. Empty stands for "was not set", and the destructor then removes
  // the variable instead of writing an empty one.
  std::string old_;
};

// The text depends on calendar days between the two dates, not on hours: today or later gives the
// time, one day back "Kemarin", two to six the weekday, seven or more day/month. Another year adds
// its last two digits without a leading zero, so 2005 ends in "/5".
TEST(DmTimes, RowTimeCountsCalendarDays) {
  struct Case {
    api::DateTime now, sent;
    const char* shown;
  };
  // Wednesday 16 December 2026, 10.00.
  const api::DateTime wed = local(2026, 12, 16, 10);
  FixedClock clock("Europe/Berlin", wed);
  const Case cases[] = {
      {wed, local(2026, 12, 16, 0, 5), "00.05"},
      {wed, local(2026, 12, 16, 23, 0), "23.00"},  // later today
      {wed, local(2026, 12, 17, 8, 0), "08.00"},   // a later day
      {wed, local(2026, 12, 15, 23, 59), "Kemarin"},
      {wed, local(2026, 12, 14, 9, 0), "Sen"},
      {wed, local(2026, 12, 10, 23, 59), "Kam"},  // six days back
      {wed, local(2026, 12, 9, 7, 0), "9/12"},    // seven
      {wed, local(2026, 2, 3), "3/2"},
      {wed, local(2024, 2, 3), "3/2/24"},
      {wed, local(2005, 2, 3), "3/2/5"},
      // The clocks went forward the night before (29 March 2026): the day before is still yesterday,
      // though its midnight is only 23 hours back.
      {local(2026, 3, 29, 12), local(2026, 3, 28, 12), "Kemarin"},
      {local(2026, 3, 29, 0, 30), local(2026, 3, 28, 23, 50), "Kemarin"},
      {local(2026, 3, 30, 1), local(2026, 3, 28, 1), "Sab"},
      // And back (25 October 2026): a 25-hour night.
      {local(2026, 10, 26, 0, 10), local(2026, 10, 25, 0, 20), "Kemarin"},
  };
  for (const auto& c : cases) {
    // The rows around the clock changes bring their own "now", so the clock has to be moved before
    // when() reads it.
    clock.set(c.now);
    EXPECT_EQ(when(c.sent), c.shown) << c.sent.dateText() << " " << hm(c.sent) << " seen on " << c.now.dateText();
    // The zone a DateTime is kept in must not matter. 00.05 in Berlin on 16 December is 23.05 UTC
    // on the 15th, so reading the fields without converting would show the wrong time.
    EXPECT_EQ(when(c.sent.toUtc()), c.shown) << "the same instant kept in UTC";
  }
}

TEST(DmTimes, DaySeparatorsAndClockTimes) {
  const api::DateTime wed = local(2026, 12, 16, 10);
  FixedClock clock("Europe/Berlin", wed);
  EXPECT_EQ(daySeparator(local(2026, 12, 16, 0, 1)), "Hari ini");
  // A day still to come is treated as today, as a message may carry a time slightly ahead of this
  // clock.
  EXPECT_EQ(daySeparator(local(2026, 12, 18)), "Hari ini");
  EXPECT_EQ(daySeparator(local(2026, 12, 15, 23, 59)), "Kemarin");
  EXPECT_EQ(daySeparator(local(2026, 2, 3)), "3 Februari");
  // The year is written when it differs from the current one, here 2025 seen from 2026.
  EXPECT_EQ(daySeparator(local(2025, 2, 3)), "3 Februari 2025");
  // Moves to the day of the spring clock change, where 28 March has to count as yesterday although
  // the night between was an hour short.
  clock.set(local(2026, 3, 29, 12));
  EXPECT_EQ(daySeparator(local(2026, 3, 28, 12)), "Kemarin");
  EXPECT_EQ(hm(local(2026, 3, 28, 8, 30)), "08.30");
  // Days are compared in local time. Midnight in Berlin on 28 March is 23.00 UTC on the 27th, so
  // comparing UTC dates would split these two.
  EXPECT_TRUE(sameDay(local(2026, 3, 28, 0, 0), local(2026, 3, 28, 23, 59).toUtc()));
  // Two minutes apart, but with a midnight between them.
  EXPECT_FALSE(sameDay(local(2026, 3, 28, 23, 59), local(2026, 3, 29, 0, 1)));
}

// The preview is given no id of the signed-in user. A last sender other than the peer, 7 against
// 15 here, gets the "Kamu: " prefix. Text wins over a picture, and a message with neither gives an
// empty preview.
TEST(DmTimes, Previews) {
  struct Case {
    std::int64_t sender;
    const char* body;
    std::optional<std::string> image;
    const char* shown;
  };
  const Case cases[] = {
      {7, "Halo", std::nullopt, "Kamu: Halo"},
      {15, "Halo", std::nullopt, "Halo"},
      {7, "", "https://x/p.jpg", "Kamu: \xF0\x9F\x93\xB7 Foto"},
      {15, "", "https://x/p.jpg", "\xF0\x9F\x93\xB7 Foto"},
      {15, "Lihat ini", "https://x/p.jpg", "Lihat ini"},
      {15, "", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    api::DmConversation conv;
    conv.peerId = 15;
    conv.lastSender = c.sender;
    conv.lastBody = c.body;
    conv.lastImage = c.image;
    EXPECT_EQ(conversationPreview(conv), c.shown);
  }
}

// ---- The conversation list ----

class FakeMessagesHost : public MessagesHost {
public:
  // The state asks this before touching the screen. Tests clear isShown to play a screen that has
  // gone away.
  bool shown() const override { return isShown; }
  void rebuild() override { ++rebuilds; }
  void showMessage(std::string text) override { messages.push_back(std::move(text)); }
  // Stays suspended until the test completes chatClosed, which plays the user leaving the chat.
  // The conversation comes by value, so it outlives the caller's list being reloaded meanwhile.
  Task<void> openChat(api::DmConversation c) override {
    opened.push_back(c.peerId);
    co_await chatClosed.future();
  }
  // Like openChat, the dialog counts as open until privacyClosed is completed.
  Task<void> showPrivacy() override {
    ++privacyShown;
    co_await privacyClosed.future();
  }
  bool isShown = true;
  int rebuilds = 0, privacyShown = 0;
  std::vector<std::string> messages;
  std::vector<std::int64_t> opened;
  Completer<void> chatClosed, privacyClosed;
};

class MessagesStateTest : public test::SignedInTest {
protected:
  // The base set-up has to run first, as the tests use its signed-in auth. User 7 is signed in and
  // 15 is the peer, with one message waiting from 15. The empty handler lets the event socket
  // connect without sending anything.
  void SetUp() override {
    SignedInTest::SetUp();
    dms.emplace(fake, 7);
    dms->setPeerName(15, "Ustadz Hamid");
    dms->addMessage(15, 7, "Assalamu'alaikum");
    fake.onWebSocket("/dm/stream", {});
  }
  // Counts requests that reached the service, whether or not they were answered yet, so tests
  // compare it with an earlier value.
  std::size_t loads() { return fake.count("GET", "/dm/conversations"); }

  // Optional because it can't be built before SetUp, and so that a test can emplace it again to
  // start from a fresh store.
  std::optional<routes::DmStore> dms;
  FakeMessagesHost host;
};

TEST_F(MessagesStateTest, AFailedFirstLoadShowsThePrefixedErrorAndALaterFailureKeepsTheList) {
  MessagesScreenState state(*auth, host);
  routes::on(fake, routes::kDmConversations, fake::json(401, Json::object()));
  test::await(state.load());
  // No list at all differs from an empty list: conversations() stays unset until a load has
  // succeeded.
  EXPECT_FALSE(state.conversations());
  EXPECT_EQ(state.error(), "Exception: Sesi berakhir (401)");

  // Building the store again puts working answers back in place of the 401 and starts with no
  // messages, so the one added next gives exactly one unread.
  dms.emplace(fake, 7);
  dms->addMessage(15, 7, "Halo");
  test::await(state.load());
  ASSERT_TRUE(state.conversations());
  ASSERT_EQ(state.conversations()->size(), 1u);
  EXPECT_EQ((*state.conversations())[0].unread, 1);
  // A load that succeeds also clears the error of the one before.
  EXPECT_FALSE(state.error());

  routes::on(fake, routes::kDmConversations, fake::json(500, Json::object()));
  test::await(state.load());
  ASSERT_TRUE(state.conversations());
  EXPECT_EQ(state.conversations()->size(), 1u);
  EXPECT_EQ(state.error(), "Exception: GET /dm/conversations \u2192 500");
}

TEST_F(MessagesStateTest, TheLoadStartedLastWinsWhateverOrderTheAnswersCome) {
  MessagesScreenState state(*auth, host);
  // Keeps the answers back so that the test decides their order. held[0] belongs to the first load
  // and held[1] to the second.
  std::vector<fake::Responder> held;
  fake.onAsync("GET", "/dm/conversations", [&](const fake::Request&, fake::Responder r) { held.push_back(r); });
  auto first = state.load();
  // The first request must have arrived before the second load starts, otherwise the positions in
  // held could be swapped.
  ASSERT_TRUE(test::runUntil([&] { return held.size() == 1; }));
  auto second = state.load();
  ASSERT_TRUE(test::runUntil([&] { return held.size() == 2; }));
  auto answer = [](std::int64_t unread) {
    return fake::json(200, {{"conversations",
                             Json::array({routes::conversation(15, "Ustadz Hamid", {{"unread", unread}})})}});
  };
  held[1](answer(0));  // the newer one: read meanwhile
  test::await(second);
  held[0](answer(3));  // the older one must not bring the pill back
  test::await(first);
  ASSERT_TRUE(state.conversations());
  // The late answer said 3 unread. It is dropped because a newer load has started since, so the 0
  // stays.
  EXPECT_EQ((*state.conversations())[0].unread, 0);
}

TEST_F(MessagesStateTest, SocketEventsReloadAndAClosedChatReloads) {
  MessagesScreenState state(*auth, host);
  state.start();
  // start() both loads the list and opens the socket. Waiting for both keeps that first load out
  // of the counts below.
  ASSERT_TRUE(test::runUntil([&] { return state.conversations() && fake.openWsCount("/dm/stream") == 1; }));
  auto ws = fake.lastWs("/dm/stream");
  ASSERT_TRUE(test::runUntil([&] { return !ws->frames().empty(); }));
  // The token goes as the first frame on the socket, not in the request.
  EXPECT_EQ(ws->frames()[0].json(), Json({{"token", "tok-7"}}));
  const std::size_t before = loads();
  // Of these four types "read", "message" and "deleted" each reload the list, which makes the
  // three loads expected below.
  for (const char* type : {"read", "typing", "message", "deleted"}) ws->sendJson({{"type", type}, {"id", 1}});
  ws->sendText("not json");
  ASSERT_TRUE(test::runUntil([&] { return loads() == before + 3; }));
  // The wait above ends as soon as the third load is seen. Running on for a while would reveal a
  // fourth that comes late.
  test::runFor(50ms);
  EXPECT_EQ(loads(), before + 3);  // "typing" and the text that is no JSON start nothing

  // Spawned, not awaited: openRow doesn't finish until the chat closes, and the test itself closes
  // it further down.
  spawn(state.openRow(0), "[test]");
  test::drain();
  ASSERT_EQ(host.opened, std::vector<std::int64_t>{15});
  // Taken while the chat is open, so the one extra load can be put down to its closing.
  const std::size_t open = loads();
  host.chatClosed.complete();
  ASSERT_TRUE(test::runUntil([&] { return loads() == open + 1; }));

  state.dispose();
  // dispose() has to close the socket as well, or the service would go on holding a connection for
  // a screen that is gone.
  ASSERT_TRUE(test::runUntil([&] { return fake.openWsCount("/dm/stream") == 0; }));
}

TEST_F(MessagesStateTest, ThePrivacySwitchFlipsBackOnlyWhenTheSaveGetsNoAnswer) {
  MessagesScreenState state(*auth, host);
  routes::on(fake, routes::kMe, fake::json(200, routes::profile({{"id", 7}, {"allow_dm", false}})));
  // The dialog task reads the profile first, then waits in showPrivacy until the host closes it.
  // Awaiting it here would never return.
  spawn(state.privacyDialog(), "[test]");
  ASSERT_TRUE(test::runUntil([&] { return host.privacyShown == 1; }));
  ASSERT_TRUE(state.privacy());
  // The switch starts from the profile's allow_dm, false in this answer.
  EXPECT_FALSE(state.privacy()->allow);

  test::await(state.setAllowDm(true));
  EXPECT_TRUE(state.privacy()->allow);
  EXPECT_FALSE(state.privacy()->error);
  EXPECT_EQ(fake.last("POST", "/me/allow-dm")->json(), Json({{"allow", true}}));
  // The store has the new value too, so the request was really applied and not just shown on the
  // switch.
  EXPECT_TRUE(dms->allowDm());

  // A refusal, or no answer at all, puts back what the service last accepted, the error under it.
  routes::on(fake, routes::kAllowDm, fake::json(500, Json::object()));
  // The last accepted value is true, so the failed change to false must end on true again.
  test::await(state.setAllowDm(false));
  EXPECT_TRUE(state.privacy()->allow);
  EXPECT_EQ(state.privacy()->error, "Exception: Gagal (500)");
  fake.script(routes::kAllowDm.key(), Fault::closeConnection, 5);
  test::await(state.setAllowDm(false));
  EXPECT_TRUE(state.privacy()->allow);
  // Just the presence of an error is checked here, since with a dropped connection there is no
  // status to quote.
  ASSERT_TRUE(state.privacy()->error);
  host.privacyClosed.complete();
  test::drain();
  // The switch's state lives as long as the dialog does and is cleared once the host returns.
  EXPECT_FALSE(state.privacy());
}

TEST_F(MessagesStateTest, NothingChangesOnceTheScreenHasGone) {
  MessagesScreenState state(*auth, host);
  std::vector<fake::Responder> held;
  fake.onAsync("GET", "/dm/conversations", [&](const fake::Request&, fake::Responder r) { held.push_back(r); });
  auto load = state.load();
  ASSERT_TRUE(test::runUntil([&] { return held.size() == 1; }));
  // The screen goes while the request is in flight, so the check has to come after the answer, not
  // just before sending.
  host.isShown = false;
  // Taken after the load began, because starting a load may itself rebuild.
  const int rebuilds = host.rebuilds;
  held[0](fake::json(200, {{"conversations", Json::array()}}));
  test::await(load);
  // Even a good answer is thrown away: an empty list would make conversations() set, and it stays
  // unset.
  EXPECT_FALSE(state.conversations());
  EXPECT_EQ(host.rebuilds, rebuilds);
}

// ---- The chat ----

class FakeChatHost : public ChatHost {
public:
  bool shown() const override { return isShown; }
  void rebuild() override { ++rebuilds; }
  void showMessage(std::string text) override { messages.push_back(std::move(text)); }
  void scrollDown() override { ++scrolls; }
  // Returns at once with whatever the test put in picked. An empty value means that the user
  // cancelled.
  Task<std::optional<ui::PickedImage>> pickImage() override {
    ++picks;
    co_return picked;
  }
  bool isShown = true;
  int rebuilds = 0, scrolls = 0, picks = 0;
  std::vector<std::string> messages;
  std::optional<ui::PickedImage> picked;
};

class ChatStateTest : public test::SignedInTest {
protected:
  // Leaves a chat of two messages, id 1 from the peer and id 2 from the user. The tests below
  // count on these ids.
  void SetUp() override {
    SignedInTest::SetUp();
    dms.emplace(fake, 7);
    dms->addMessage(15, 7, "Assalamu'alaikum");
    dms->addMessage(7, 15, "Wa'alaikumussalam");
  }
  // Ids in the order shown, so a comparison checks order and duplicates as well as content.
  std::vector<std::int64_t> ids(const ChatScreenState& s) {
    std::vector<std::int64_t> out;
    for (const auto& m : s.messages()) out.push_back(m.id);
    return out;
  }
  // A live "message" event as the socket would deliver it, with a body that doesn't matter to the
  // tests.
  static Json event(std::int64_t id, std::int64_t from, std::int64_t to) {
    return {{"type", "message"}, {"message", routes::dmMessage(id, from, to, "x")}};
  }
  // Counts read marks for all peers, as the route is matched by its pattern.
  std::size_t reads() { return fake.count("POST", "/dm/:peer/read"); }

  std::optional<routes::DmStore> dms;
  FakeChatHost host;
};

TEST_F(ChatStateTest, SocketEvents) {
  ChatScreenState state(*auth, 15, host);
  test::await(state.load());
  ASSERT_EQ(ids(state), (std::vector<std::int64_t>{1, 2}));
  struct Case {
    const char* what;
    Json event;
    std::vector<std::int64_t> after;
    // Marks added by this one event, not the running total.
    std::size_t readMarks;
  };
  // The cases run on one state and build on each other, so their order matters. The repeated id 10
  // leaves the list alone but is still marked as read, since it is again a message from the peer.
  // Malformed events must neither throw nor change anything.
  const Case cases[] = {
      {"the peer to me: appended and marked", event(10, 15, 7), {1, 2, 10}, 1},
      {"me to the peer from another device: appended, no mark", event(11, 7, 15), {1, 2, 10, 11}, 0},
      {"a third party", event(12, 16, 7), {1, 2, 10, 11}, 0},
      {"me to a third party", event(13, 7, 16), {1, 2, 10, 11}, 0},
      {"a duplicate id", event(10, 15, 7), {1, 2, 10, 11}, 1},
      {"deleting a shown one", Json{{"type", "deleted"}, {"id", 2}}, {1, 10, 11}, 0},
      {"deleting an unknown one", Json{{"type", "deleted"}, {"id", 99}}, {1, 10, 11}, 0},
      {"a read event", Json{{"type", "read"}, {"peer_id", 15}}, {1, 10, 11}, 0},
      {"a message without its required keys", Json{{"type", "message"}, {"message", {{"id", 14}}}}, {1, 10, 11}, 0},
      {"a message that is no object", Json{{"type", "message"}, {"message", "x"}}, {1, 10, 11}, 0},
      {"a deletion with a text id", Json{{"type", "deleted"}, {"id", "1"}}, {1, 10, 11}, 0},
      {"no type", Json{{"id", 1}}, {1, 10, 11}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = reads();
    state.onEvent(c.event);
    // The list changes within onEvent itself, so it can be checked straight away. The read mark is
    // a request and has to be waited for.
    EXPECT_EQ(ids(state), c.after);
    ASSERT_TRUE(test::runUntil([&] { return reads() == before + c.readMarks; }));
  }
  // With no mark expected the wait in the loop ends at once and would miss a late one. Two are due
  // in all: one for id 10 and one for its repeat.
  test::runFor(30ms);
  EXPECT_EQ(reads(), 2u);
}

TEST_F(ChatStateTest, WhatArrivesWhileTheFirstLoadRunsIsKept) {
  ChatScreenState state(*auth, 15, host);
  std::vector<fake::Responder> held;
  fake.onAsync("GET", "/dm/:peer/messages", [&](const fake::Request&, fake::Responder r) { held.push_back(r); });
  auto load = state.load();
  ASSERT_TRUE(test::runUntil([&] { return held.size() == 1; }));
  // The answer below holds 1 and 2. Merged with these events, 1 is left out as deleted, 2 appears
  // once and 3 is added after it, giving 2, 3.
  state.onEvent(event(3, 15, 7));                       // arrives, the answer misses it
  state.onEvent(event(2, 7, 15));                       // arrives, the answer holds it too
  state.onEvent(Json{{"type", "deleted"}, {"id", 1}});  // deleted, the answer still has it
  held[0](fake::json(200, {{"messages",
                            Json::array({routes::dmMessage(1, 15, 7, "a"), routes::dmMessage(2, 7, 15, "b")})}}));
  test::await(load);
  EXPECT_EQ(ids(state), (std::vector<std::int64_t>{2, 3}));
  EXPECT_GE(host.scrolls, 1);
}

TEST_F(ChatStateTest, ALoadFailureKeepsTheMessagesAndShowsTheWholeText) {
  ChatScreenState state(*auth, 15, host);
  test::await(state.load());
  routes::on(fake, routes::kDmMessages, fake::json(503, Json::object()));
  test::await(state.load());
  // A failed reload leaves the messages on screen and sets the error beside them.
  EXPECT_EQ(ids(state), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(state.error(), "Exception: GET /dm/15/messages \u2192 503");
}

TEST_F(ChatStateTest, SendingTrimsAndSendsNothingForSpaces) {
  ChatScreenState state(*auth, 15, host);
  test::await(state.load());
  // Trimming has to know Unicode spaces, not just ASCII ones, or the last of these would go out as
  // a message.
  for (const char* blank : {"", "   ", "\n\t \n", "\xE3\x80\x80"}) {  // the last: an ideographic space
    state.setInput(blank);
    test::await(state.submit());
  }
  EXPECT_EQ(fake.count("POST", "/dm/:peer/messages"), 0u);

  state.setInput("  Halo, ustadz!\n");
  auto first = state.submit();
  // submit() runs up to its first wait before it returns, so the flag is already set here. That is
  // what turns the second submit away.
  EXPECT_TRUE(state.sending());
  auto again = state.submit();  // a second Enter while the first send runs does nothing
  test::await(first);
  test::await(again);
  EXPECT_EQ(fake.count("POST", "/dm/:peer/messages"), 1u);
  EXPECT_EQ(fake.last("POST", "/dm/:peer/messages")->json(), Json({{"body", "Halo, ustadz!"}}));
  EXPECT_EQ(state.input(), "");
  EXPECT_FALSE(state.sending());
  ASSERT_EQ(state.messages().size(), 3u);
  EXPECT_EQ(state.messages().back().body, "Halo, ustadz!");
  EXPECT_TRUE(state.mine(state.messages().back()));
  // The same message arriving over the socket afterwards is shown once.
  state.onEvent({{"type", "message"}, {"message", dms->messagesWith(15).back()}});
  // The reply to the send and the socket event carry the same id, so the event finds the message
  // already listed.
  EXPECT_EQ(state.messages().size(), 3u);
}

// The service's own detail text is shown as it is, otherwise a text with the status. Unlike load
// errors these have no "Exception: " in front. The input stays so that the user can try again
// without retyping.
TEST_F(ChatStateTest, ASendRefusedKeepsTheComposer) {
  ChatScreenState state(*auth, 15, host);
  struct Case {
    fake::Response answer;
    const char* shown;
  };
  const Case cases[] = {
      {fake::detail(403, "Pengguna ini tidak menerima pesan."), "Pengguna ini tidak menerima pesan."},
      {fake::json(500, Json::object()), "Gagal mengirim (500)"},
      {fake::json(401, Json::object()), "Sesi berakhir (401)"},
  };
  for (const auto& c : cases) {
    routes::on(fake, routes::kDmSend, c.answer);
    state.setInput("Halo");
    test::await(state.submit());
    EXPECT_EQ(state.error(), c.shown);
    EXPECT_EQ(state.input(), "Halo");
    EXPECT_FALSE(state.sending());
  }
}

TEST_F(ChatStateTest, APictureGoesOutWithTheGreetingInOnePost) {
  ChatScreenState state(*auth, 15, host);
  // Width comes as 640.0 and height as 480. Both must go out as whole numbers in the message
  // below, so the parser has to accept either form.
  routes::on(fake, routes::kDmAttachment,
             fake::json(200, {{"url", "https://cdn.tadarima.id/dm/a.jpg"},
                              {"thumb_url", "https://cdn.tadarima.id/dm/a_t.jpg"},
                              {"w", 640.0},
                              {"h", 480}}));
  // The trailing space is trimmed here as well, as the posted body shows.
  state.setInput("Ini fotonya ");
  host.picked = ui::PickedImage{{0xFF, 0xD8, 0xFF, 0xD9}, "foto.jpg", "image/jpeg", 640, 480};
  // One call does it all: picks the file, uploads it, then posts the message with the returned
  // addresses and the text from the input.
  test::await(state.pickImage());
  ASSERT_EQ(fake.count("POST", "/dm/attachment"), 1u);
  const auto upload = *fake.last("POST", "/dm/attachment");
  ASSERT_EQ(upload.multipart().size(), 1u);
  EXPECT_EQ(upload.multipart()[0].name, "file");
  EXPECT_EQ(upload.multipart()[0].filename, "foto.jpg");
  EXPECT_EQ(upload.multipart()[0].contentType, "image/jpeg");
  ASSERT_EQ(fake.count("POST", "/dm/:peer/messages"), 1u);
  // The keys in order, as the service reads them.
  EXPECT_EQ(
      fake.last("POST", "/dm/:peer/messages")->body,
      R"({"body":"Ini fotonya","image_url":"https://cdn.tadarima.id/dm/a.jpg","thumb_url":"https://cdn.tadarima.id/dm/a_t.jpg","image_w":640,"image_h":480})");
  EXPECT_EQ(state.input(), "");
  EXPECT_FALSE(state.sending());
  // This test never loads the chat, so the list holds just the message that was sent.
  ASSERT_EQ(state.messages().size(), 1u);
  EXPECT_EQ(state.messages()[0].imageUrl, "https://cdn.tadarima.id/dm/a.jpg");

  // A cancelled pick changes nothing.
  host.picked.reset();
  test::await(state.pickImage());
  EXPECT_EQ(fake.count("POST", "/dm/attachment"), 1u);
  EXPECT_FALSE(state.sending());
}

TEST_F(ChatStateTest, AnUploadRefusedOrStalledEndsTheSend) {
  ChatScreenState state(*auth, 15, host);
  // The picture comes without a content type. The upload must still carry one, checked below as
  // image/jpeg.
  host.picked = ui::PickedImage{{0xFF, 0xD8, 0xFF, 0xD9}, "besar.jpg", "", 0, 0};
  routes::on(fake, routes::kDmAttachment, fake::json(413, Json::object()));
  test::await(state.pickImage());
  EXPECT_EQ(state.error(), "Upload gagal (413)");
  EXPECT_FALSE(state.sending());
  EXPECT_EQ(fake.last("POST", "/dm/attachment")->multipart()[0].contentType, "image/jpeg");
  // A refused upload stops the send before any message is posted.
  EXPECT_EQ(fake.count("POST", "/dm/:peer/messages"), 0u);

  // No answer at all: the upload fails after a minute without progress, once.
  FakeScheduler sched;
  // From here timeouts follow sched, so a minute passes without waiting for it. It is installed
  // after the refused upload, which needs no timer.
  setScheduler(&sched);
  fake.script(routes::kDmAttachment.key(), Fault::stallHead, 1);
  auto pick = state.pickImage();
  // The count includes the refused upload above, so 2 means that the stalled one has arrived.
  ASSERT_TRUE(test::runUntil([&] { return fake.count("POST", "/dm/attachment") == 2 && state.sending(); }));
  // Real time, not the fake clock: it lets the upload go out fully, so that no later progress
  // restarts the minute while time is advanced.
  test::runFor(50ms);
  // At 59 seconds the send must still be running. One second more reaches the 60 named in the
  // error.
  sched.advance(59s);
  test::drain();
  EXPECT_TRUE(state.sending());
  sched.advance(1s);
  ASSERT_TRUE(test::runUntil([&] { return pick.done(); }));
  // Uninstalled before sched goes out of scope, as the global would otherwise point to a dead
  // object.
  setScheduler(nullptr);
  EXPECT_FALSE(state.sending());
  ASSERT_TRUE(state.error());
  EXPECT_NE(state.error()->find("TimeoutException: Server tidak menjawab dalam 60 detik"), std::string::npos)
      << *state.error();
  // Still 2: a timed-out upload is not sent again by itself.
  EXPECT_EQ(fake.count("POST", "/dm/attachment"), 2u);
}

TEST_F(ChatStateTest, BlockingReportingAndTheirFailures) {
  ChatScreenState state(*auth, 15, host);
  // The same call blocks and unblocks, depending on the current state. The store is checked too,
  // so the change is known to have reached the service.
  test::await(state.toggleBlock());
  EXPECT_TRUE(state.blocked());
  EXPECT_TRUE(dms->blocked(15));
  test::await(state.toggleBlock());
  EXPECT_FALSE(state.blocked());

  routes::on(fake, routes::kDmBlock, fake::json(500, Json::object()));
  test::await(state.toggleBlock());
  // The failed call tried to block, so blocked() has to remain false.
  EXPECT_FALSE(state.blocked());
  EXPECT_EQ(state.error(), "Exception: block \u2192 500");

  test::await(state.report());
  EXPECT_EQ(host.messages, std::vector<std::string>{"Laporan terkirim ke admin."});
  EXPECT_EQ(fake.last("POST", "/social/report")->json(), Json({{"target_type", "user"}, {"target_id", 15}}));
  // A refused report does not say it was sent: the error line has the whole text.
  routes::on(fake, routes::kReport, fake::json(500, Json::object()));
  test::await(state.report());
  // Still the one message from the report that succeeded.
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(state.error(), "Exception: Gagal (500)");
}

TEST_F(ChatStateTest, TheBlockStatusIsReadAtStart) {
  // Set before start(), which reads the block status along with the messages.
  routes::on(fake, routes::kDmBlockStatus, fake::json(200, {{"blocked", true}}));
  fake.onWebSocket("/dm/stream", {});
  ChatScreenState state(*auth, 15, host);
  state.start();
  // Status and messages come from separate requests and may arrive in either order, so both are
  // waited for together.
  ASSERT_TRUE(test::runUntil([&] { return state.blocked() && state.messages().size() == 2; }));
  EXPECT_EQ(fake.count("POST", "/dm/:peer/read"), 0u);  // loading sends no read mark
  state.dispose();
}

}  // namespace
}  // namespace td
