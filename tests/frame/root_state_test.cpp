// The root's choice of the first screen, the start-up checks and the logout, without widgets.
#include "account/profile_gate_screen.h"
#include "notifications/notif_unread.h"
#include "root_fixture.h"

namespace td {
namespace {

using test::await;
using test::runUntil;

class RootState : public test::RootFixture {
protected:
  // Runs home() until the checks have given a view other than the progress indicator.
  RootView settle(TadarimaAppState& s) {
    // The first home() starts the checks. When it already gives a final view, such as login, there
    // is nothing to wait for; otherwise the first rebuild marks the result, and home() is asked
    // again because v still holds the progress view.
    int rebuilds = 0;
    s.onRebuild = [&] { ++rebuilds; };
    RootView v = s.home();
    if (v == RootView::progress) runUntil([&] { return rebuilds > 0; });
    return s.home();
  }
};

TEST_F(RootState, FirstScreenTable) {
  struct Case {
    const char* name;
    bool forceUpdate, withConfig, signedIn, assetsFlag;
    int meStatus;
    fake::Json profile;
    bool wa;
    RootView expected;
  };
  // An empty object adds nothing to the default profile, so no detail counts as missing.
  const fake::Json plain = fake::Json::object();
  // The columns after the name follow the struct: forced, configuration, signed in, assets flag,
  // /me status, profile, WhatsApp, expected view. A missing e-mail opens the gate only with
  // WhatsApp off. The 500 and 401 rows carry needs_profile yet expect the shell: a failed profile
  // request must not lock the user out.
  const Case cases[] = {
      {"forced update", true, true, true, true, 200, plain, true, RootView::forceUpdate},
      {"forced without a configuration", true, false, false, true, 200, plain, true, RootView::login},
      {"signed out", false, true, false, true, 200, plain, true, RootView::login},
      {"first run", false, true, true, false, 200, plain, true, RootView::assetSetup},
      {"complete profile", false, true, true, true, 200, plain, true, RootView::mainShell},
      {"name missing", false, true, true, true, 200, {{"needs_profile", true}}, true, RootView::profileGate},
      {"phone missing", false, true, true, true, 200, {{"needs_phone", true}}, true, RootView::profileGate},
      {"e-mail missing, WhatsApp on", false, true, true, true, 200, {{"needs_email", true}}, true, RootView::mainShell},
      {"e-mail missing, WhatsApp off",
       false,
       true,
       true,
       true,
       200,
       {{"needs_email", true}},
       false,
       RootView::profileGate},
      {"profile 500", false, true, true, true, 500, {{"needs_profile", true}}, true, RootView::mainShell},
      {"lapsed session", false, true, true, true, 401, {{"needs_profile", true}}, true, RootView::mainShell},
  };
  // Server engine with the fallback allowed: only the first-run flag counts.
  context->settings->engine = EngineMode::server;
  // Logging out first clears the session and the first-run flag the row before left behind, so the
  // rows do not depend on their order.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    await(auth->logout());
    if (c.signedIn) signIn(c.assetsFlag);
    fake::routes::on(fake, fake::routes::kMe, fake::json(c.meStatus, fake::routes::profile(c.profile)));
    answerMethods(c.wa, true);
    // A new state per row, so no earlier check result is carried over.
    TadarimaAppState s(*context, c.withConfig ? std::optional<AppConfig>(AppConfig{}) : std::nullopt, c.forceUpdate);
    EXPECT_EQ(settle(s), c.expected);
  }
}

// The checks stop at the missing first-run flag. The result then has no profile, and both sign-in
// methods count as on although the service was not asked.
TEST_F(RootState, AssetsNotReadySendNoRequestAndOfferBothMethods) {
  signIn(/*assetsReady=*/false);
  TadarimaAppState s(*context, std::nullopt, false);
  EXPECT_EQ(settle(s), RootView::assetSetup);
  ASSERT_NE(s.shownResult(), nullptr);
  EXPECT_FALSE(s.shownResult()->profile);
  EXPECT_EQ(s.shownResult()->methods, (api::AuthMethods{true, true}));
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(RootState, AssetCheckTable) {
  struct Case {
    const char* name;
    EngineMode engine;
    bool fallback, files;
    bool ready;
  };
  // The first row shows that an allowed fallback does not make the on-device engine ready without
  // files; it matters only when the server engine is chosen.
  const Case cases[] = {
      {"on-device without files", EngineMode::onDevice, true, false, false},
      {"on-device with files", EngineMode::onDevice, true, true, true},
      {"server, fallback forbidden, no files", EngineMode::server, false, false, false},
      {"server, fallback forbidden, files", EngineMode::server, false, true, true},
      {"server, fallback allowed, no files", EngineMode::server, true, false, true},
  };
  signIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each row: the files placed for the second row would otherwise make the third one
    // ready.
    std::filesystem::remove_all(dir_ / "support");
    std::filesystem::create_directories(dir_ / "support");
    if (c.files) placeModelAndTokens();
    context->settings->engine = c.engine;
    context->config->allowServerFallback = c.fallback;
    TadarimaAppState s(*context, std::nullopt, false);
    EXPECT_EQ(await(s.assetsReady()), c.ready);
  }
}

TEST_F(RootState, AssetCheckErrorFallsBackToTheServerOrFailsTheChecks) {
  signIn();
  answerProfile();
  // The probe is shared by the whole process and throws in both halves of this test; the fixture
  // resets it afterwards.
  TadarimaAppState::assetProbe().modelReady = []() -> bool { throw Exception("disk tidak terbaca"); };

  // Allowed: the server engine stands in for this run, without saving.
  {
    TadarimaAppState s(*context, std::nullopt, false);
    EXPECT_EQ(settle(s), RootView::mainShell);
    // The switch is made in the shared context, so it outlives this state and has to be set back
    // below.
    EXPECT_EQ(context->settings->engine, EngineMode::server);
    EXPECT_TRUE(logged("[startup] cek aset on-device gagal → pakai mesin server: Exception: disk tidak terbaca"));
    EXPECT_FALSE(std::filesystem::exists(context->settings->file()));
  }
  // Forbidden: the error view with the error's text form, and no request.
  context->settings->engine = EngineMode::onDevice;
  context->config->allowServerFallback = false;
  // Requests from the first half must not count towards the zero expected below.
  fake.clearLog();
  TadarimaAppState s(*context, std::nullopt, false);
  EXPECT_EQ(settle(s), RootView::error);
  EXPECT_EQ(errorText(s.shownError()), "Exception: disk tidak terbaca");
  EXPECT_EQ(fake::routes::count(fake, fake::routes::kMe), 0u);
}

TEST_F(RootState, FirstRunFlagThatCannotBeReadShowsTheErrorView) {
  signIn(false);
  // A string where a flag is expected makes the read fail, instead of passing for an unset flag.
  await(auth->prefs().setString(kAssetsReadyKey, "yes"));
  TadarimaAppState s(*context, std::nullopt, false);
  EXPECT_EQ(settle(s), RootView::error);
  EXPECT_NE(errorText(s.shownError()).find("Bad state"), std::string::npos);
}

TEST_F(RootState, ChecksRunOncePerResultAndRetryKeepsTheEarlierViewUntilTheNewResult) {
  signIn();
  answerProfile();
  context->config->allowServerFallback = false;
  TadarimaAppState::assetProbe().modelReady = []() -> bool { throw Exception("rusak"); };
  TadarimaAppState s(*context, std::nullopt, false);
  EXPECT_EQ(settle(s), RootView::error);
  // Repeated calls reuse the stored result, an error included, so the count of runs stays at 1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.home(), RootView::error);
  EXPECT_EQ(s.checkRuns(), 1);

  // The rerun waits on the phoneme tokens: the error view stays meanwhile.
  Completer<bool> tokens;
  auto& probe = TadarimaAppState::assetProbe();
  probe.modelReady = [] { return true; };
  // The copy shares its state with the completer outside, so completing that one resumes this
  // wait. The coroutine reads it through the closure, so the probe function must stay in place
  // until the wait ends.
  probe.tokensLoad = [tokens]() -> Task<bool> { co_return co_await tokens.future(); };
  int rebuilds = 0;
  s.onRebuild = [&] { ++rebuilds; };
  s.retry();
  // The first call after the retry starts the second run; the next one finds it under way and
  // starts no third.
  EXPECT_EQ(s.home(), RootView::error);
  EXPECT_EQ(s.home(), RootView::error);
  EXPECT_EQ(s.checkRuns(), 2);
  tokens.complete(true);
  // The retry causes a rebuild of its own, so one rebuild does not yet mean that the new result is
  // in.
  ASSERT_TRUE(runUntil([&] { return rebuilds > 1; }));
  EXPECT_EQ(s.home(), RootView::mainShell);
  EXPECT_EQ(s.checkRuns(), 2);
}

TEST_F(RootState, StaleCheckResultsAreDropped) {
  signIn();
  answerMethods(true, true);
  // /me answers only when told; the first request's answer would open the gate.
  std::vector<fake::Responder> pending;
  // Keeping the responders lets the test answer in any order; the index is the order in which the
  // requests came.
  fake.onAsync("GET", "/me", [&](const fake::Request&, fake::Responder r) { pending.push_back(r); });
  // With the server engine and the fallback allowed, the checks need no files and go on to /me.
  context->settings->engine = EngineMode::server;
  TadarimaAppState s(*context, std::nullopt, false);
  int rebuilds = 0;
  s.onRebuild = [&] { ++rebuilds; };
  EXPECT_EQ(s.home(), RootView::progress);
  ASSERT_TRUE(runUntil([&] { return pending.size() == 1; }));

  // A newer retry: its answer wins, the older one arriving later changes nothing.
  s.retry();
  // No result exists yet, so this retry shows progress, unlike the one after the shell is up.
  EXPECT_EQ(s.home(), RootView::progress);
  ASSERT_TRUE(runUntil([&] { return pending.size() == 2; }));
  pending[1](fake::json(200, fake::routes::profile()));
  ASSERT_TRUE(runUntil([&] { return s.home() == RootView::mainShell; }));
  const int before = rebuilds;
  // If this older answer were taken, needs_profile would replace the shell with the gate.
  pending[0](fake::json(200, fake::routes::profile({{"needs_profile", true}})));
  // Something that must not happen cannot be waited for, so the loop runs for a fixed time before
  // the count is compared.
  test::runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(s.home(), RootView::mainShell);
  EXPECT_EQ(rebuilds, before);

  // A logout: the checks under way when it came are dropped too.
  s.retry();
  EXPECT_EQ(s.home(), RootView::mainShell);  // the earlier view stays while they run
  ASSERT_TRUE(runUntil([&] { return pending.size() == 3; }));
  // The third request is still unanswered here, so its result belongs to a session that has ended.
  await(s.logout());
  EXPECT_EQ(s.home(), RootView::login);
  const int afterLogout = rebuilds;
  pending[2](fake::json(200, fake::routes::profile({{"needs_profile", true}})));
  test::runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(rebuilds, afterLogout);
  // The next sign-in starts afresh, with the progress indicator, and takes the asset setup again.
  signIn(false);
  EXPECT_EQ(s.home(), RootView::assetSetup);
}

TEST_F(RootState, LogoutIsIdempotentAndForgetsTheAccountsFigures) {
  signIn();
  *context->lastStats = api::MyStats{};
  context->signals->notifUnread.set(5);
  TadarimaAppState s(*context, std::nullopt, false);
  int rebuilds = 0;
  s.onRebuild = [&] { ++rebuilds; };
  // Two screens answering one expired session in the same frame.
  auto first = s.logout();
  // Called before the first is awaited, so the two overlap; both must finish, with one rebuild
  // between them.
  auto second = s.logout();
  await(first);
  await(second);
  EXPECT_EQ(rebuilds, 1);
  EXPECT_FALSE(auth->isLoggedIn());
  EXPECT_FALSE(auth->userId());
  EXPECT_FALSE(auth->assetsReady());
  EXPECT_FALSE(*context->lastStats);
  EXPECT_EQ(context->signals->notifUnread.get(), 0);
  // Once signed out, a late call does nothing at all.
  await(s.logout());
  EXPECT_EQ(rebuilds, 1);
}

TEST_F(RootState, UnreadCountArrivingAfterLogoutIsDropped) {
  signIn();
  std::vector<fake::Responder> pending;
  fake.onAsync("GET", "/me/notifications/unread-count",
               [&](const fake::Request&, fake::Responder r) { pending.push_back(r); });
  // Started while signed in and left waiting for its answer, so that the logout falls between
  // request and reply.
  auto refresh = refreshNotifUnread(*auth, context->signals);
  ASSERT_TRUE(runUntil([&] { return pending.size() == 1; }));
  TadarimaAppState s(*context, std::nullopt, false);
  await(s.logout());
  pending[0](fake::json(200, {{"count", 9}}));
  // Waiting for the refresh to end proves that the 9 was received and dropped, not merely still on
  // its way.
  await(refresh);
  EXPECT_EQ(context->signals->notifUnread.get(), 0);
}

}  // namespace
}  // namespace td
