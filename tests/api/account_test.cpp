// Sign-in and account operations: what they store in the session and when they store nothing.
#include "api_fixture.h"

namespace td::api::test {
namespace {

using fake::Json;

// Runs sign-in, profile and deletion calls against the fake service and reads `auth` back to see
// what each one kept. The fixture starts every test signed in as user 7, "Ani", so tests about
// storing a session call signOut first, while tests about failed changes use that saved session as
// the state that must survive. Answers are set per endpoint with routes::on just before the call,
// and a later answer for the same endpoint takes the place of the earlier one.
class Account : public ApiTest {
protected:
  void signOut() { await(auth->logout()); }
};

TEST_F(Account, SignInsStoreTheSessionWithTheirFallbackName) {
  struct Case {
    const char* name;
    routes::Endpoint endpoint;
    std::function<Task<void>(Auth&)> call;
    std::string storedName;
  };
  // Wraps a task of any result type as Task<void>, so calls with different results fit one
  // std::function signature. The result is dropped, but a failure still passes through the
  // co_await.
  auto run = [](auto task) -> Task<void> { (void)co_await task; };
  // The name is an explicit null, which forces the fallback, and the token and id differ from the
  // fixture's "tok-7" and 7.
  const Json nameless = {{"token", "tok-9"}, {"user", {{"id", 9}, {"name", nullptr}}}};
  // A WhatsApp sign-in falls back to the phone number it was given, here "+62811"; the e-mail
  // based ones fall back to "Pengguna".
  const std::vector<Case> cases = {
      {"WhatsApp code", routes::kOtpVerify, [&](Auth& a) { return run(verifyOtp(a, "+62811", "1234")); }, "+62811"},
      {"e-mail", routes::kLogin, [&](Auth& a) { return run(loginWithEmail(a, "a@b.c", "pw")); }, "Pengguna"},
      {"registration code", routes::kRegisterVerify, [&](Auth& a) { return run(verifyRegister(a, "a@b.c", "1")); },
       "Pengguna"},
      {"password reset", routes::kPasswordReset, [&](Auth& a) { return run(resetPassword(a, "a@b.c", "1", "pw")); },
       "Pengguna"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row stores the same token and id, so without this a call that stored nothing would
    // pass on the values of the row before.
    signOut();
    routes::on(fake, c.endpoint, fake::json(200, nameless));
    await(c.call(*auth));
    EXPECT_EQ(auth->token(), "tok-9");
    EXPECT_EQ(auth->userId(), 9);
    EXPECT_EQ(auth->name(), c.storedName);
  }
}

TEST_F(Account, MalformedSessionAnswersStoreNothing) {
  struct Case {
    const char* name;
    routes::Endpoint endpoint;
    Json answer;
    std::function<Task<void>(Auth&)> call;
  };
  auto run = [](auto task) -> Task<void> { (void)co_await task; };
  // Each row has one defect in an otherwise usable answer. The id 7.0 is refused because it is a
  // real, not an integer, and the last row shows that a bad claim_pending stops the save even
  // though token and user are good.
  const std::vector<Case> cases = {
      {"otp: id 7.0",
       routes::kOtpVerify,
       {{"token", "t"}, {"user", {{"id", 7.0}}}},
       [&](Auth& a) { return run(verifyOtp(a, "1", "2")); }},
      {"otp: no token",
       routes::kOtpVerify,
       {{"user", {{"id", 7}}}},
       [&](Auth& a) { return run(verifyOtp(a, "1", "2")); }},
      {"login: user not an object",
       routes::kLogin,
       {{"token", "t"}, {"user", 7}},
       [&](Auth& a) { return run(loginWithEmail(a, "a", "b")); }},
      {"register: claim_pending as text",
       routes::kRegisterVerify,
       {{"token", "t"}, {"user", {{"id", 7}}}, {"claim_pending", "yes"}},
       [&](Auth& a) { return run(verifyRegister(a, "a", "1")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signOut();
    routes::on(fake, c.endpoint, fake::json(200, c.answer));
    EXPECT_EQ(outcome(c.call(*auth)), "ParseError");
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_FALSE(auth->userId());
    EXPECT_FALSE(auth->name());
  }
}

TEST_F(Account, ResultsOfAccountChanges) {
  routes::on(fake, routes::kRegisterVerify,
             fake::json(200, routes::merged(routes::session(), {{"claim_pending", true}})));
  EXPECT_TRUE(await(verifyRegister(*auth, "a@b.c", "1")));
  routes::on(fake, routes::kMePhone, fake::json(200, {{"claim_pending", true}}));
  EXPECT_TRUE(await(setPhone(*auth, "+62811")));
  // An answer without claim_pending counts as false.
  routes::on(fake, routes::kMePhone, fake::json(200, Json::object()));
  EXPECT_FALSE(await(setPhone(*auth, "+62811")));

  routes::on(fake, routes::kMeEmailVerify, fake::json(200, Json::object()));
  EXPECT_EQ(await(verifyEmailAttach(*auth, "sent@b.c", "1")), "sent@b.c");
  routes::on(fake, routes::kMeEmailVerify, fake::json(200, {{"email", "Sent@B.c"}}));
  EXPECT_EQ(await(verifyEmailAttach(*auth, "sent@b.c", "1")), "Sent@B.c");

  EXPECT_EQ(await(uploadPhoto(*auth, "img", "image/jpeg", "a.jpg")), "https://cdn.example/me.jpg");
}

TEST_F(Account, FailedChangesLeaveTheDeviceAlone) {
  routes::on(fake, routes::kMeName, fake::detail(400, "Nama terlalu pendek"));
  EXPECT_EQ(outcome(updateName(*auth, "B")), "Exception: Nama terlalu pendek");
  EXPECT_EQ(auth->name(), "Ani");
  // The answer carries no name, so the stored "Budi" comes from the argument, and it is stored
  // after the service has accepted it.
  routes::on(fake, routes::kMeName, fake::json(200, Json::object()));
  await(updateName(*auth, "Budi"));
  EXPECT_EQ(auth->name(), "Budi");

  // Set beforehand so the last check can tell that a successful deletion clears this flag along
  // with the session.
  await(auth->setAssetsReady());
  routes::on(fake, routes::kDeleteAccount, fake::detail(403, "Tidak boleh"));
  EXPECT_EQ(outcome(deleteAccount(*auth)), "Exception: Tidak boleh");
  EXPECT_TRUE(auth->isLoggedIn());
  routes::on(fake, routes::kDeleteAccount, fake::json(200, Json::object()));
  await(deleteAccount(*auth));
  EXPECT_FALSE(auth->isLoggedIn());
  EXPECT_FALSE(auth->userId());
  EXPECT_FALSE(auth->name());
  EXPECT_FALSE(auth->assetsReady());
}

TEST_F(Account, BadMediaTypeSendsNothing) {
  // In order: empty, no slash, no subtype, no type, a parameter without a value, and a space
  // inside the type.
  for (const char* type : {"", "image", "image/", "/png", "image/png; q", "ima ge/png"}) {
    SCOPED_TRACE(type);
    auto e = failureOf(uploadPhoto(*auth, "x", type, "a.png"));
    EXPECT_THROW(std::rethrow_exception(e), FormatException);
    e = failureOf(setGroupPhoto(*auth, 5, "x", type, "a.png"));
    EXPECT_THROW(std::rethrow_exception(e), FormatException);
  }
  // Zero requests show that the type is checked before anything is sent.
  EXPECT_EQ(routes::count(fake, routes::kMePhotoUpload), 0u);
  EXPECT_EQ(routes::count(fake, routes::kGroupPhoto), 0u);
}

}  // namespace
}  // namespace td::api::test
