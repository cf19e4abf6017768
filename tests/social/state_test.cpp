// The leaderboard's and the group ranking's logic against the fake service, without widgets.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "api/base.h"
#include "social/group_ranking_state.h"
#include "social/leaderboard_state.h"
#include "social/ranking_rows.h"
#include "support/loop.h"
#include "support/widget_fixture.h"

namespace td {
namespace {

using test::Json;
using test::runUntil;
namespace routes = test::routes;

// Records what the state asks of its screen and runs none of it, so a test can check what has
// happened between a callback being handed over and being run.
class FakeLeaderHost : public LeaderboardHost {
public:
  bool shown() const override { return true; }
  void rebuild() override { ++rebuilds; }
  void showMessage(std::string) override {}
  Task<void> openProfile(std::int64_t userId) override {
    opened.push_back(userId);
    co_return;
  }
  // Keeps the callback unrun: whatever the state defers has no effect until the test calls the
  // stored function itself.
  void afterFrame(std::function<void()> fn) override { frames.push_back(std::move(fn)); }

  int rebuilds = 0;
  std::vector<std::int64_t> opened;
  std::vector<std::function<void()>> frames;  // run when the test "draws the frame"
};

api::LeaderRow row(std::int64_t id) {
  api::LeaderRow r;
  r.id = id;
  return r;
}

// A leaderboard reply whose rows stand in the order of `ids`. The tests recognise a reply by its
// ids, so board({3, 4}) must come back as two rows with id 3 first.
Json board(std::vector<std::int64_t> ids) {
  Json list = Json::array();
  for (auto id : ids) list.push_back(routes::leaderRow(id, "R" + std::to_string(id), 1));
  return {{"peringkat", list}};
}

TEST(LeaderRowsShown, OwnPlaceAndMedalsByPosition) {
  // The last two cases differ in why there is no own place: in one no row has the id 7, in the
  // other a row has it but no own id is given.
  const struct {
    std::optional<std::int64_t> myId;
    std::size_t position;  // 0: the id is in no row
    std::optional<std::string> rankText;
    std::optional<int> medal;
  } cases[] = {
      {7, 1, "#1", 1},
      {7, 10, "#10", 10},
      {7, 11, "#11", std::nullopt},
      {7, 1234, "#1.234", std::nullopt},
      {7, 0, std::nullopt, std::nullopt},
      {std::nullopt, 5, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<api::LeaderRow> rows;
    // The other rows get the ids 1001 to 2300, so none of them can be taken for 7. There are 1300
    // of them so that place 1234 exists and its text shows the thousands separator.
    for (std::size_t i = 1; i <= 1300; ++i) rows.push_back(row(i == c.position ? 7 : 1000 + i));
    if (c.position) rows.push_back(row(7));  // only the first match counts
    auto own = ownPlace(rows, c.myId);
    SCOPED_TRACE(c.position);
    ASSERT_EQ(own.has_value(), c.rankText.has_value());
    // The assertion above has shown that no text is expected here either; going on would read
    // empty optionals.
    if (!own) continue;
    // The index counts from zero and the rank from one: place 1234 is index 1233 and prints as
    // "#1.234".
    EXPECT_EQ(own->index + 1, c.position);
    EXPECT_EQ("#" + api::fmtNum(own->rank), *c.rankText);
    EXPECT_EQ(medalOf(own->rank), c.medal);
  }
  EXPECT_EQ(medalPath(4), "assets/medals/medal4.png");
}

TEST(LeaderRowsShown, LinePerKind) {
  api::LeaderRow r = row(1);
  r.ayat = 1200;
  r.tugas = 3;
  r.kebaikan = 1234567;
  r.tartil = 4321;
  r.levelName = "Penjaga";
  // All cases use the same numbers in `r`; only the completed count and the tartil level name
  // vary. The third case has a count of 2 that must not reach the tartil subtitle, and an empty
  // level name there gives the plain "Mode Tartil".
  const struct {
    bool tartil;
    std::int64_t khatam;
    std::string tartilLevel;
    std::string subtitle, value, label;
    bool emblem, gold;
  } cases[] = {
      {false, 0, "", "1200 ayat · 3 tugas selesai", "1.234.567", "kebaikan", true, false},
      {false, 2, "", "1200 ayat · 3 tugas selesai · 2× khatam", "1.234.567", "kebaikan", true, false},
      {true, 2, "", "Mode Tartil", "4.321", "kata tartil", false, true},
      {true, 0, "Mahir", "Tingkat Mahir", "4.321", "kata tartil", false, true},
  };
  for (const auto& c : cases) {
    r.khatam = c.khatam;
    r.tartilLevelName = c.tartilLevel;
    auto l = leaderLine(r, c.tartil);
    EXPECT_EQ(l.subtitle, c.subtitle);
    EXPECT_EQ(l.value, c.value);
    EXPECT_EQ(l.valueLabel, c.label);
    EXPECT_EQ(l.emblem, c.emblem) << c.subtitle;
    EXPECT_EQ(l.goldSubtitle, c.gold);
  }
  // The first case showed the emblem for the same kind with a level name, so the missing name
  // alone takes it away.
  r.levelName.clear();
  EXPECT_FALSE(leaderLine(r, false).emblem);
  EXPECT_EQ(ownValueText(r, true), "4.321 kata tartil");
  EXPECT_EQ(ownValueText(r, false), "1.234.567 kebaikan");
  // An empty address and an absent one both count as no photo.
  r.photoUrl = "";
  EXPECT_FALSE(hasPhoto(r));
  r.photoUrl.reset();
  EXPECT_FALSE(hasPhoto(r));
  r.photoUrl = "http://h/p.jpg";
  EXPECT_TRUE(hasPhoto(r));
}

class LeaderState : public test::SignedInTest {
protected:
  FakeLeaderHost host;
  int logouts = 0;
  // The logout callback captures the fixture, so the state must not outlive it. Each test keeps
  // the state in a local, which is destroyed before the fixture.
  std::unique_ptr<LeaderboardScreenState> make() {
    return std::make_unique<LeaderboardScreenState>(
        *auth, [this] { ++logouts; }, host);
  }
};

TEST_F(LeaderState, RefusedSessionLogsOutOnceAfterTheFrameOtherFailuresShowTheEmptyState) {
  auto s = make();
  routes::on(fake, routes::kLeaderboard, fake::detail(500, "rusak"));
  s->reload();
  // The flag is up as soon as reload() returns, before the loop has run, so the wait below cannot
  // end early on the state's initial value.
  EXPECT_TRUE(s->pending());
  ASSERT_TRUE(runUntil([&] { return !s->pending(); }));
  EXPECT_TRUE(s->rows().empty());
  // A 500 leaves no callback behind, which means no logout is on its way.
  EXPECT_TRUE(host.frames.empty());

  routes::on(fake, routes::kLeaderboard, fake::detail(401, "no"));
  s->reload();
  s->selectKind(true);  // two refused requests, one logout
  // Three requests are the failed one above plus the two refused ones. Waiting for the count as
  // well makes sure that both of the latter reached the service.
  ASSERT_TRUE(runUntil([&] { return !s->pending() && fake.count("GET", "/leaderboard") == 3; }));
  // Gives a second refusal time to arrive and queue a further callback, which the size check below
  // would catch.
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(s->rows().empty());
  EXPECT_EQ(logouts, 0) << "not from inside the request's handling";
  ASSERT_EQ(host.frames.size(), 1u);
  // Plays the part of the finished frame; only now may the logout callback run.
  host.frames[0]();
  EXPECT_EQ(logouts, 1);
}

TEST_F(LeaderState, OnlyTheLatestRequestIsShownAndTheSelectedKindReloads) {
  auto s = make();
  // The unanswered requests of the first kind. Holding them lets the test answer the older request
  // after the newer one.
  std::vector<fake::Responder> kebaikan;
  fake.onAsync("GET", "/leaderboard", [&](const fake::Request& r, fake::Responder answer) {
    if (r.queryParam("by") == "tartil")
      answer(fake::json(200, board({3, 4})));
    else
      kebaikan.push_back(answer);
  });
  s->reload();
  // The first request must have reached the service before the kind changes, or there would be no
  // held answer to send late.
  ASSERT_TRUE(runUntil([&] { return kebaikan.size() == 1; }));
  s->selectKind(true);
  ASSERT_TRUE(runUntil([&] { return !s->pending(); }));
  ASSERT_EQ(s->rows().size(), 2u);
  // If this answer were applied, there would be three rows starting with id 1 instead of two
  // starting with id 3.
  kebaikan[0](fake::json(200, board({1, 2, 7})));  // late: dropped
  test::runFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(s->tartil());
  ASSERT_EQ(s->rows().size(), 2u);
  EXPECT_EQ(s->rows()[0].id, 3);

  // Tapping the kind already shown asks again.
  const auto asked = fake.count("GET", "/leaderboard");
  s->selectKind(true);
  EXPECT_TRUE(s->pending());
  EXPECT_TRUE(s->rows().empty());  // the rows the indicator hides are let go at once
  ASSERT_TRUE(runUntil([&] { return !s->pending(); }));
  EXPECT_EQ(fake.count("GET", "/leaderboard"), asked + 1);

  // The argument is a row index, not a user id: index 1 in the rows 3, 4 opens user 4.
  spawn(s->openProfile(1), "[test]");
  EXPECT_EQ(host.opened, std::vector<std::int64_t>{4});
}

class FakeGroupHost : public GroupRankingHost {
public:
  bool shown() const override { return true; }
  void rebuild() override {}
  void showMessage(std::string) override {}
  Task<void> openProfile(std::int64_t) override { co_return; }
};

TEST(GroupPodium, ColumnsHoldPlacesTwoOneThree) {
  using C = std::array<std::optional<std::size_t>, 3>;
  // The values are row indexes from zero, listed by column: the winner, index 0, is in the middle.
  // Places that no row fills stay empty, and from three rows on the result no longer changes.
  EXPECT_EQ(podiumColumns(1), (C{std::nullopt, 0, std::nullopt}));
  EXPECT_EQ(podiumColumns(2), (C{1, 0, std::nullopt}));
  EXPECT_EQ(podiumColumns(3), (C{1, 0, 2}));
  EXPECT_EQ(podiumColumns(12), (C{1, 0, 2}));
}

class GroupState : public test::SignedInTest {};

TEST_F(GroupState, FailuresShowTheirTextAndNeverSignOut) {
  FakeGroupHost host;
  // The 5 is the group's id, which comes back in the request path of the expected error text.
  GroupRankingScreenState s(*auth, 5, host);
  const struct {
    int status;
    std::string text;
  } cases[] = {{401, "Sesi berakhir (401)"}, {500, "Exception: GET /groups/5/leaderboard → 500"}};
  // One state goes through both failures and then a success, so each reload has to replace the
  // previous outcome. A 401 gets its own text here but leaves the user signed in, unlike on the
  // leaderboard.
  for (const auto& c : cases) {
    routes::on(fake, routes::kGroupLeaderboard, fake::detail(c.status, "x"));
    s.reload();
    ASSERT_TRUE(runUntil([&] { return !s.pending(); }));
    EXPECT_EQ(s.error(), c.text);
    EXPECT_TRUE(auth->userId().has_value()) << "still signed in";
  }
  routes::on(fake, routes::kGroupLeaderboard, fake::json(200, board({1, 7, 3, 4})));
  s.reload();
  ASSERT_TRUE(runUntil([&] { return !s.pending(); }));
  EXPECT_FALSE(s.error());
  // Three of the four rows stand on the podium, which leaves one for the list.
  EXPECT_EQ(s.listCount(), 1u);
  EXPECT_TRUE(s.isOwn(s.rows()[1]));
  EXPECT_FALSE(s.isOwn(s.rows()[0]));
}

}  // namespace
}  // namespace td
