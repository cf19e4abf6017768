// Service errors and the JSON POST of the account operations.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include "auth/auth.h"
#include "fake_service/fake_service.h"
#include "net/net.h"
#include "support/loop.h"

namespace td {
namespace {

// Checks how a failed service answer becomes an exception with a message for the user, and what
// the account POST sends and accepts. This helper builds answers in memory for the conversions by
// apiErr and Auth::err, while the deeply nested case and the PostJsonTest fixture go through the
// fake service. The fixture saves a session first, so its tests can tell a request that carries
// the token from one that leaves it out.
HttpResponse answer(int status, std::string body, std::string type = "application/json") {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  r.headers["Content-Type"] = std::move(type);
  return r;
}

TEST(ServiceErrors, MessageFromDetail) {
  struct Case {
    const char* body;
    std::string message;
  };
  // A string detail is used as it stands, and lists, objects and numbers are written as text
  // without quotes. A null or absent detail, a body that is not an object and one that is not JSON
  // fall back to the status code.
  const std::vector<Case> cases = {
      {R"({"detail":"Nama sudah dipakai"})", "Nama sudah dipakai"},
      {R"({"detail":null})", "Gagal (400)"},
      {R"({"error":"x"})", "Gagal (400)"},
      {"<html>Bad Gateway</html>", "Gagal (400)"},
      {R"(["detail"])", "Gagal (400)"},
      {"", "Gagal (400)"},
      {R"({"detail":["a",2,true]})", "[a, 2, true]"},
      {R"({"detail":{"field":"email","why":"taken"}})", "{field: email, why: taken}"},
      {R"({"detail":12})", "12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto r = answer(400, c.body);
    const ApiStatusException e = apiErr(r);
    EXPECT_EQ(e.statusCode(), 400);
    EXPECT_EQ(e.message(), c.message);
    const Exception plain = Auth::err(r);
    EXPECT_EQ(plain.message(), c.message);
  }
}

TEST(ServiceErrors, TextFormsAndUnauthorized) {
  EXPECT_STREQ(apiErr(answer(409, R"({"detail":"Sudah ada"})")).what(), "Exception: Sudah ada");
  EXPECT_STREQ(Auth::err(answer(500, "")).what(), "Exception: Gagal (500)");
  EXPECT_TRUE(isUnauthorized(std::make_exception_ptr(Unauthorized())));
  // The exception's type decides: neither a text that mentions 401 nor an ApiStatusException with
  // status 401 counts as Unauthorized.
  EXPECT_FALSE(isUnauthorized(std::make_exception_ptr(Exception("Sesi berakhir (401)"))));
  EXPECT_FALSE(isUnauthorized(std::make_exception_ptr(ApiStatusException(401, "x"))));
}

// A "detail" nested 200,000 deep: too deep to read, so the answer has no message of its own.
TEST(ServiceErrors, DeeplyNestedDetailIsNoMessage) {
  fake::FakeService fake;
  // The brackets balance, so this is well-formed JSON of about 400 KB and only its depth stands in
  // the way.
  const std::string deep = R"({"detail":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
  fake.on("GET", "/me/progress", fake::text(400, deep, "application/json"));
  auto task = net().get(fake.baseUrl() + "/me/progress");
  const HttpResponse r = test::await(task);
  ASSERT_EQ(r.status, 400);
  EXPECT_EQ(apiErr(r).message(), "Gagal (400)");
  EXPECT_EQ(Auth::err(r).message(), "Gagal (400)");
}

class PostJsonTest : public ::testing::Test {
protected:
  void SetUp() override {
    gchar* d = g_dir_make_tmp("td-postjson-XXXXXX", nullptr);
    dir = d;
    // g_dir_make_tmp hands over an allocated string, which is freed once dir holds its own copy.
    g_free(d);
    setBaseUrl(fake.baseUrl());
    auth.emplace(test::await(Auth::load(Prefs::Options{dir, Prefs::Secrets::kOff})));
    appBuild = 42;
    test::await(auth->save("tok-1", 7, "Ani"));
  }
  void TearDown() override {
    // The base URL and the build number outlive the fixture, so both are put back for later tests.
    setBaseUrl(std::nullopt);
    appBuild = 0;
    // g_rmdir removes only an empty directory, so the preferences file has to go first.
    g_unlink((dir + "/preferences.json").c_str());
    g_rmdir(dir.c_str());
  }
  // Declared before auth and therefore destroyed after it, since members go in reverse order.
  fake::FakeService fake;
  std::string dir;
  std::optional<Auth> auth;
};

TEST_F(PostJsonTest, HeadersBodyAndResult) {
  fake.on("POST", "/auth/login", fake::json(200, {{"token", "t"}, {"user", {{"id", 1}}}}));
  fake.on("POST", "/me/name", fake::json(200, {{"ok", true}}));

  json::Json body = {{"email", "a@b.c"}, {"password", "p\xc3\xa4ss"}};
  const auto got = test::await(auth->postJson("/auth/login", body));
  EXPECT_EQ(got["token"], "t");
  auto login = fake.last("POST", "/auth/login");
  ASSERT_TRUE(login);
  // The two UTF-8 bytes of the accented letter must go out as they are, not as a JSON escape.
  EXPECT_EQ(login->body, "{\"email\":\"a@b.c\",\"password\":\"p\xc3\xa4ss\"}");
  EXPECT_EQ(login->header("Content-Type"), "application/json");
  // SetUp has already saved a token, yet neither header goes out: postJson adds them only when
  // withAuth is passed as true.
  EXPECT_FALSE(login->findHeader("Authorization"));
  EXPECT_FALSE(login->findHeader("x-app-build"));

  test::await(auth->postJson("/me/name", {{"name", "Budi"}}, /*withAuth=*/true));
  auto named = fake.last("POST", "/me/name");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(named->header("x-app-build"), "42");
  EXPECT_EQ(named->header("Content-Type"), "application/json");
}

TEST_F(PostJsonTest, OnlyTwoHundredIsSuccess) {
  struct Case {
    fake::Response response;
    std::string text;  // the failure's text form
  };
  const std::vector<Case> cases = {
      {fake::json(201, {{"token", "t"}}), "Exception: Gagal (201)"},
      {fake::detail(400, "Kode salah"), "Exception: Kode salah"},
      {fake::json(200, json::Json::array({1})), ""},  // 200 but not an object: a parse error
  };
  for (const auto& c : cases) {
    // Registering the same route again makes this case's answer the one served.
    fake.on("POST", "/auth/otp/verify", c.response);
    auto task = auth->postJson("/auth/otp/verify", {{"phone", "1"}});
    // Running the loop until the task is done, instead of awaiting it, leaves the failure in the
    // task to be examined.
    test::runUntil([&] { return task.done(); });
    ASSERT_TRUE(task.error());
    try {
      std::rethrow_exception(task.error());
    } catch (const json::ParseError&) {
      // Fails any case that expects a text, so a ParseError passes only for the 200 answer holding
      // an array.
      EXPECT_EQ(c.text, "");
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), c.text);
    }
  }
}

}  // namespace
}  // namespace td
