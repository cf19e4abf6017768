// Remote configuration: parse rules, fetch with its limit and cache, and the forced-update rule.
#include <gtest/gtest.h>

#include <filesystem>

#include "api/app_config.h"
#include "auth/prefs.h"
#include "fake_service/fake_service.h"
#include "net/net.h"
#include "support/loop.h"

namespace td {
namespace {

namespace fs = std::filesystem;

// Covers how AppConfig is read from JSON and written back, how fetch combines the network with the
// copy stored in Prefs, and when a build counts as too old. The parse and rule tests are plain
// tables with no service behind them. The fetch tests share a fixture in which the service, the
// preferences and a RemoteConfig work together: a good answer ends up in the cache and in
// `current`, and a failed one is replaced by the cached copy.
TEST(AppConfigParse, Table) {
  struct Case {
    const char* name;
    const char* body;
    AppConfig expected;
  };
  AppConfig defaults;
  // Starts from the defaults and applies one change, so a row states just the fields that should
  // differ and the comparison still covers the whole struct.
  auto with = [](auto change) {
    AppConfig c;
    change(c);
    return c;
  };
  const Case cases[] = {
      {"empty object gives defaults", "{}", defaults},
      {"fraction cut to integer", R"({"min_build":42.9})", with([](AppConfig& c) { c.minBuild = 42; })},
      {"latest build fills the platform builds", R"({"latest_build":7})",
       with([](AppConfig& c) { c.latestBuild = c.latestBuildAndroid = c.latestBuildIos = c.latestBuildHuawei = 7; })},
      {"platform build overrides latest", R"({"latest_build":7,"latest_build_ios":9.5})", with([](AppConfig& c) {
         // latest_build 7 fills the platform builds that have no value of their own, while
         // latest_build_ios brings 9.5, which is cut to 9.
         c.latestBuild = c.latestBuildAndroid = c.latestBuildHuawei = 7;
         c.latestBuildIos = 9;
       })},
      {"fallback false alone", R"({"allow_server_fallback":false})",
       with([](AppConfig& c) { c.allowServerFallback = false; })},
      {"nulls take defaults", R"({"min_build":null,"message":null,"tajwid_gold_score":null})", defaults},
      {"all texts and scores",
       R"({"message":"Perbarui","android_url":"a","ios_url":"i","huawei_url":"h","tajwid_gold_score":0.5,"tajwid_red_score":1})",
       with([](AppConfig& c) {
         c.message = "Perbarui";
         c.androidUrl = "a";
         c.iosUrl = "i";
         c.huaweiUrl = "h";
         c.tajwidGoldScore = 0.5;
         c.tajwidRedScore = 1.0;
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AppConfig::fromJson(json::parse(c.body)), c.expected);
  }

  // Wrong types are refused, not converted: "42" is not taken as a number, nor 1 as a boolean. A
  // null is different, since the table above gives it the default.
  for (const char* bad : {R"({"message":3})", R"({"min_build":"42"})", R"({"allow_server_fallback":1})",
                          R"({"tajwid_red_score":"0.2"})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(AppConfig::fromJson(json::parse(bad)), json::ParseError);
  }
}

TEST(AppConfigParse, ToJsonKeepsOrderAndRealScores) {
  AppConfig c;
  c.minBuild = 3;
  // A whole number in a real field must still be written as 1.0, not 1; the expected text also
  // pins the key order and the defaults of the untouched fields.
  c.tajwidGoldScore = 1;
  EXPECT_EQ(c.toJson().dump(),
            R"({"min_build":3,"latest_build":0,"message":"","android_url":"","ios_url":"","huawei_url":"",)"
            R"("latest_build_android":0,"latest_build_ios":0,"latest_build_huawei":0,)"
            R"("allow_server_fallback":true,"tajwid_gold_score":1.0,"tajwid_red_score":0.2})");
  EXPECT_EQ(AppConfig::fromJson(c.toJson()), c);
}

TEST(ForcedUpdate, Rule) {
  struct Case {
    std::optional<std::int64_t> minBuild;  // nullopt: no configuration at all
    std::int64_t appBuild;
    bool forced;
  };
  // An update is forced when the app build is below the minimum, so 41 against 42 is forced and 42
  // against 42 is not. A minimum of 0, an app build of 0 or a missing configuration does not force
  // one, which is why the pair 1 and 0 gives false.
  const Case cases[] = {
      {42, 41, true}, {42, 42, false},           {42, 43, false}, {0, 41, false},
      {42, 0, false}, {std::nullopt, 41, false}, {1, 0, false},
  };
  for (const auto& c : cases) {
    std::optional<AppConfig> config;
    if (c.minBuild) {
      config.emplace();
      config->minBuild = *c.minBuild;
    }
    // The -1 appears just in the failure message and stands for a missing configuration.
    EXPECT_EQ(isUpdateForced(config, c.appBuild), c.forced)
        << "min " << (c.minBuild ? *c.minBuild : -1) << " app " << c.appBuild;
  }
}

class AppConfigFetch : public ::testing::Test {
protected:
  void SetUp() override {
    // g_mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/td-appconfig-XXXXXX";
    dir_ = g_mkdtemp(tmpl);
    setBaseUrl(fake_.baseUrl());
    prefs_ = test::await(Prefs::open(Prefs::Options{dir_, Prefs::Secrets::kOff}));
  }
  void TearDown() override {
    // A failed ASSERT in the slow-answer test returns before that test's own reset, and its clock
    // dies with it. Resetting here keeps the scheduler from pointing at a destroyed object.
    setScheduler(nullptr);
    setBaseUrl(std::nullopt);
    fs::remove_all(dir_);
  }
  std::optional<AppConfig> fetch() { return test::await(AppConfig::fetch(prefs_, remote_), std::chrono::seconds(30)); }

  fake::FakeService fake_;
  std::string dir_;
  std::shared_ptr<Prefs> prefs_;
  std::shared_ptr<RemoteConfig> remote_ = std::make_shared<RemoteConfig>();
};

TEST_F(AppConfigFetch, GoodAnswerIsCachedVerbatimAndBadAnswersFallBackToIt) {
  // The spaces after the colons and the comma matter: parsing and dumping the document again would
  // lose them, so the cache check can tell the received bytes from a rewritten copy.
  const std::string good = R"({"min_build": 42, "message": "Wajib update"})";
  auto route = fake_.on("GET", "/app/config", fake::text(200, good, "application/json"));

  auto first = fetch();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->minBuild, 42);
  EXPECT_EQ(prefs_->getString(kAppConfigKey), good);  // the body as received, spacing included
  ASSERT_TRUE(remote_->current);
  EXPECT_EQ(*remote_->current, *first);
  auto sent = fake_.last("GET", "/app/config");
  ASSERT_TRUE(sent);
  // The configuration is requested without the session token and the build header.
  EXPECT_FALSE(sent->findHeader("Authorization"));
  EXPECT_FALSE(sent->findHeader("x-app-build"));

  // Unreadable documents and failed statuses: the cached copy, and the cache is not replaced.
  struct Bad {
    const char* name;
    fake::Response answer;
  };
  const Bad bads[] = {
      {"message is a number", fake::json(200, {{"message", 5}})},
      {"not an object", fake::json(200, fake::Json::array({1, 2}))},
      {"not JSON", fake::text(200, "<html>")},
      {"status 503", fake::empty(503)},
      {"status 404", fake::detail(404, "Not Found")},
  };
  for (const auto& b : bads) {
    SCOPED_TRACE(b.name);
    fake_.on("GET", "/app/config", b.answer);
    // Cleared for each row, so a value found afterwards must have been put there by this fetch and
    // not left by the one before.
    remote_->current.reset();
    auto got = fetch();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, *first);
    EXPECT_EQ(remote_->current, first);  // restored from the cache
    EXPECT_EQ(prefs_->getString(kAppConfigKey), good);
  }
}

TEST_F(AppConfigFetch, NothingCachedGivesNoneAndLeavesCurrentAbsent) {
  auto route = fake_.on("GET", "/app/config", fake::empty(503));
  EXPECT_FALSE(fetch());
  EXPECT_FALSE(remote_->current);
  EXPECT_EQ(fake_.count("GET", "/app/config"), 3u);  // the shared client's retries ran underneath

  // A broken cached copy counts as none, and leaves `current` as it was.
  test::await(prefs_->setString(kAppConfigKey, "{broken"));
  // The value 9 matches neither a default nor a cached document, so finding it unchanged shows
  // that the failed read did not touch `current`.
  AppConfig earlier;
  earlier.minBuild = 9;
  remote_->current = earlier;
  EXPECT_FALSE(test::await(AppConfig::cached(prefs_, remote_)));
  EXPECT_EQ(remote_->current, earlier);
}

TEST_F(AppConfigFetch, SlowAnswerPastSixSecondsUsesCache) {
  // The cache holds 5 and the service would answer 99, so the number returned tells which source
  // was used.
  test::await(prefs_->setString(kAppConfigKey, R"({"min_build":5})"));
  auto route = fake_.on("GET", "/app/config", fake::json(200, {{"min_build", 99}}));
  fake_.script(route, {fake::Fault::stallHead});

  FakeScheduler clock;
  // Installed before the fetch starts, so that the timer for its limit is set on this clock and
  // moves only when the test advances it.
  setScheduler(&clock);
  auto task = AppConfig::fetch(prefs_, remote_);
  // Waits until the service has seen the request; the clock must not move before the fetch is
  // really waiting for an answer.
  ASSERT_TRUE(test::runUntil([&] { return fake_.count("GET", "/app/config") == 1; }));
  // 5999 ms is one short of the limit. The drain lets pending work run, so a timer that fired too
  // early would show up as a finished task.
  clock.advance(std::chrono::milliseconds(5999));
  test::drain();
  EXPECT_FALSE(task.done());
  clock.advance(std::chrono::milliseconds(1));
  auto got = test::await(task);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->minBuild, 5);
  EXPECT_EQ(prefs_->getString(kAppConfigKey), R"({"min_build":5})");
  // The request was cancelled at the limit: let it wind down while its timers' clock still lives.
  test::runFor(std::chrono::milliseconds(200));
  // Must come before `clock` goes out of scope, since the scheduler is held by plain pointer.
  setScheduler(nullptr);
}

}  // namespace
}  // namespace td
