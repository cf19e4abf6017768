// The session store: session answers, logout, headers, build number.
#include <gtest/gtest.h>

#include "api/profile.h"
#include "auth/auth.h"
#include "core/json.h"
#include "fake_service/fake_service.h"
#include "net/net.h"
#include "support/loop.h"
#include "support/temp_dir.h"

namespace td {
namespace {

class AuthTest : public ::testing::Test {
protected:
  void SetUp() override { auth.emplace(test::await(Auth::load({tmp.path(), Prefs::Secrets::kOff}))); }
  void TearDown() override { appBuild = 0; }
  test::TempDir tmp;
  std::optional<Auth> auth;
};

TEST_F(AuthTest, LoadSetsTheBuildNumberOfTheBuild) { EXPECT_EQ(appBuild, TD_APP_BUILD); }

TEST_F(AuthTest, SessionAnswerRules) {
  struct Case {
    const char* answer;
    std::optional<std::string> name;  // stored name; nullopt: the call fails and stores nothing
  };
  const std::vector<Case> cases = {
      {R"({"token":"t","user":{"id":7,"name":"Ani"}})", "Ani"},
      {R"({"token":"t","user":{"id":7}})", "Pengguna"},
      {R"({"token":"t","user":{"id":7,"name":null},"extra":1})", "Pengguna"},
      {R"({"token":"t","user":{"id":7.0,"name":"Ani"}})", std::nullopt},
      {R"({"token":"t","user":{"id":"7"}})", std::nullopt},
      {R"({"user":{"id":7}})", std::nullopt},
      {R"({"token":5,"user":{"id":7}})", std::nullopt},
      {R"({"token":"t","user":[7]})", std::nullopt},
      {R"({"token":"t","user":{"id":7,"name":3}})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    test::await(auth->logout());
    auto task = auth->saveSession(json::parse(c.answer));
    test::runUntil([&] { return task.done(); });
    if (c.name) {
      ASSERT_FALSE(task.error());
      EXPECT_EQ(auth->token(), "t");
      EXPECT_EQ(auth->userId(), 7);
      EXPECT_EQ(auth->name(), *c.name);
    } else {
      EXPECT_TRUE(task.error());
      EXPECT_FALSE(auth->prefs().containsKey(kTokenKey));
      EXPECT_FALSE(auth->prefs().containsKey(kUidKey));
      EXPECT_FALSE(auth->prefs().containsKey(kNameKey));
    }
  }
}

TEST_F(AuthTest, LogoutForgetsTheSessionButNotTheConfiguration) {
  appBuild = 42;
  test::await(auth->save("t", 7, "Ani"));
  test::await(auth->setAssetsReady());
  test::await(auth->prefs().setString("tadarima_app_config", "{}"));
  ASSERT_TRUE(auth->isLoggedIn());
  ASSERT_TRUE(auth->assetsReady());

  test::await(auth->logout());
  EXPECT_FALSE(auth->isLoggedIn());
  EXPECT_FALSE(auth->assetsReady());
  EXPECT_EQ(auth->userId(), std::nullopt);
  EXPECT_EQ(auth->name(), std::nullopt);
  EXPECT_EQ(auth->authHeader(), (Headers{{"x-app-build", "42"}}));
  EXPECT_EQ(auth->prefs().getString("tadarima_app_config"), "{}");
  // A copy of the handle sees the same store.
  Auth copy = *auth;
  test::await(copy.updateLocalName("Budi"));
  EXPECT_EQ(auth->name(), "Budi");
}

TEST_F(AuthTest, SessionHeaders) {
  struct Case {
    bool token;
    std::int64_t build;
    Headers expected;
  };
  const std::vector<Case> cases = {
      {true, 42, {{"Authorization", "Bearer tok"}, {"x-app-build", "42"}}},
      {true, 0, {{"Authorization", "Bearer tok"}}},
      {false, 42, {{"x-app-build", "42"}}},
      {false, 0, {}},
  };
  for (const auto& c : cases) {
    test::await(auth->logout());
    if (c.token) test::await(auth->save("tok", 1, "A"));
    appBuild = c.build;
    EXPECT_EQ(auth->authHeader(), c.expected);
    Headers withJson = c.expected;
    withJson["Content-Type"] = "application/json";
    EXPECT_EQ(auth->jsonHeaders(), withJson);
  }
  // Each call gives a new map.
  auto first = auth->authHeader();
  first["Content-Type"] = "text/plain";
  EXPECT_EQ(auth->authHeader().count("Content-Type"), 0u);
  EXPECT_EQ(Auth::jsonOnlyHeaders(), (Headers{{"Content-Type", "application/json"}}));
}

// A JSON body is dumped with the library's strict UTF-8 check. Nothing ill-formed reaches it: GTK
// entries give UTF-8, and an answer's text is decoded with U+FFFD for what is not UTF-8 before it is
// parsed. Were it reached, the call fails as any other, before a byte is sent or the session touched.
TEST_F(AuthTest, TextThatIsNotUtf8NeitherReachesTheServiceNorCostsTheSession) {
  fake::FakeService fake;
  setBaseUrl(fake.baseUrl());
  fake.on("POST", "/auth/password/reset",
          fake::text(200, "{\"token\": \"tok-2\", \"user\": {\"id\": 8, \"name\": \"A\xff\"}}", "application/json"));
  test::await(api::resetPassword(*auth, "ani@contoh.id", "123456", "rahasia12"));
  EXPECT_EQ(auth->name(), "A\uFFFD");
  // The name stored from the service is sent again as well-formed text.
  fake.on("POST", "/auth/me/password", fake::json(200, {{"ok", true}}));
  test::await(auth->postJson("/auth/me/password", {{"name", *auth->name()}}, true));
  EXPECT_EQ(fake.last("POST", "/auth/me/password")->json()["name"], "A\uFFFD");

  EXPECT_ANY_THROW(test::await(auth->postJson("/auth/login", {{"email", "ani\xff@contoh.id"}, {"password", "x"}})));
  EXPECT_EQ(fake.count("POST", "/auth/login"), 0u);
  EXPECT_EQ(auth->token(), "tok-2");
  EXPECT_EQ(auth->userId(), 8);
  setBaseUrl(std::nullopt);
}

TEST(BuildNumber, OnlyDecimalIntegers) {
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"42", 42}, {"", 0}, {"1.0", 0}, {"abc", 0}, {"42a", 0}, {" 42", 0}, {"99999999999999999999", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(parseBuildNumber(text), value) << text;
}

}  // namespace
}  // namespace td
