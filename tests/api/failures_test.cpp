// Which failure each family of operations raises for an answer other than 200.
#include <functional>

#include "api_fixture.h"

namespace td::api::test {
namespace {

using fake::Json;

// Adds nothing to ApiTest. The tests share one pattern: put an answer on the fake service, run the
// real operation against it, and compare the text outcome() makes of the result or the exception
// itself. Operations are grouped by how they report a failure, so one whose error handling changes
// has to move to another test's table.
class Failures : public ApiTest {};

// One operation under test. The call takes Auth when it runs and starts a new Task each time, so a
// single row can be run against a whole list of answers.
struct Op {
  const char* name;
  routes::Endpoint endpoint;
  std::function<Task<void>(Auth&)> call;
  // Read only by the expectations in NamedRequest and UnauthorizedOn401; where it is empty, the
  // expected text does not depend on the operation.
  std::string request;  // "GET /me/stats": the method and path a plain failure names
};
// An answer and what the family makes of it for one operation.
struct Answer {
  fake::Response response;
  // A function rather than a string, because some families put the operation's own request into
  // the message. Fixed texts are wrapped by is().
  std::function<std::string(const Op&)> expect;
};

// Drops the result so that operations returning different types all fit Op::call; an exception
// from the awaited task still passes through to the caller. The task is taken by value and so
// lives in the coroutine's frame, and the lambda captures nothing that the suspended coroutine
// could lose.
auto run = [](auto task) -> Task<void> { (void)co_await task; };

// Runs the full product of operations and answers: the 11 operations and 5 answers of ServiceError
// make 55 calls. Mismatches are EXPECT failures, so one wrong pair does not hide the others.
void check(Failures& t, fake::FakeService& fake, Auth& auth, const std::vector<Op>& ops,
           const std::vector<Answer>& answers) {
  for (const auto& op : ops) {
    for (const auto& a : answers) {
      // All pairs fail on the same EXPECT line, so the trace is what tells which operation and
      // answer were involved.
      SCOPED_TRACE(std::string(op.name) + " answered " + std::to_string(a.response.status) + " " + a.response.body);
      // Set again for each pair, before the call: the new answer has to take over from the one the
      // previous round left on the same endpoint.
      routes::on(fake, op.endpoint, a.response);
      EXPECT_EQ(outcome(op.call(auth)), a.expect(op));
    }
  }
}

// Expects the same text whatever the operation. The text is captured by value, since the returned
// function is kept in the table after the argument is gone.
auto is(std::string text) {
  return [text](const Op&) { return text; };
}

// These operations raise a failure that carries the status beside the message. The message is the
// body's "detail" if there is one, otherwise "Gagal" with the status. Anything but 200 fails, even
// a 201 whose body says ok.
TEST_F(Failures, ServiceError) {
  const std::vector<Op> ops = {
      {"fetchPageProgress", routes::kProgress, [](Auth& a) { return run(fetchPageProgress(a, 1, 2)); }, ""},
      {"uploadCoverage", routes::kCoverage, [](Auth& a) { return run(uploadCoverage(a, CoverageUpload{})); }, ""},
      {"fetchRapor", routes::kRapor, [](Auth& a) { return run(fetchRapor(a, 1)); }, ""},
      {"saveNgajiPosition", routes::kNgajiPosition, [](Auth& a) { return run(saveNgajiPosition(a, 1)); }, ""},
      {"fetchNgajiReminder", routes::kNgajiReminderGet, [](Auth& a) { return run(fetchNgajiReminder(a)); }, ""},
      {"joinGroup", routes::kGroupJoin, [](Auth& a) { return run(joinGroup(a, 5)); }, ""},
      {"addGroupTask", routes::kTaskAdd, [](Auth& a) { return run(addGroupTask(a, 5, {})); }, ""},
      {"fetchGroupMembers", routes::kGroupMembers, [](Auth& a) { return run(fetchGroupMembers(a, 5)); }, ""},
      {"closeKhatamCycle", routes::kCloseCycle, [](Auth& a) { return run(closeKhatamCycle(a, 5)); }, ""},
      {"replyOrgInvite", routes::kOrgInviteReply,
       [](Auth& a) {
         // The reply word must go out unchecked: the expected outcomes all come from the service's
         // answers, so a client that rejected "later" itself would fail here.
         return run(replyOrgInvite(a, {1, 5}, "later"));
       },
       ""},
      {"fetchAchievements", routes::kAchievements, [](Auth& a) { return run(fetchAchievements(a)); }, ""},
  };
  // A detail that is not text is still shown, printed without JSON quotes: ["a", 2] becomes [a,
  // 2]. An empty or HTML body has no detail, so the 500 page reads "Gagal (500)" and none of its
  // markup reaches the message.
  check(*this, fake, *auth, ops,
        {
            {fake::json(201, {{"ok", true}}), is("ApiStatusException(201): Exception: Gagal (201)")},
            {fake::detail(400, "Halaman tidak valid"), is("ApiStatusException(400): Exception: Halaman tidak valid")},
            {fake::json(409, {{"detail", Json::array({"a", 2})}}), is("ApiStatusException(409): Exception: [a, 2]")},
            // No session handling here: a 401 is one more service error.
            {fake::empty(401), is("ApiStatusException(401): Exception: Gagal (401)")},
            {fake::text(500, "<html>oops</html>"), is("ApiStatusException(500): Exception: Gagal (500)")},
        });
}

// Same choice between detail and "Gagal" as in ServiceError, but raised as a plain exception: the
// caller sees the status only when the fallback text names it. With a detail, as in "Kode salah",
// the number is lost.
TEST_F(Failures, AccountPlainFailure) {
  const std::vector<Op> ops = {
      {"loginWithEmail", routes::kLogin, [](Auth& a) { return run(loginWithEmail(a, "a@b.c", "x")); }, ""},
      {"requestOtp", routes::kOtpRequest, [](Auth& a) { return run(requestOtp(a, "1")); }, ""},
      {"verifyOtp", routes::kOtpVerify, [](Auth& a) { return run(verifyOtp(a, "1", "2")); }, ""},
      {"updateName", routes::kMeName, [](Auth& a) { return run(updateName(a, "B")); }, ""},
      {"requestPhoneChange", routes::kMePhoneRequest, [](Auth& a) { return run(requestPhoneChange(a, "1")); }, ""},
      {"verifyEmailAttach", routes::kMeEmailVerify, [](Auth& a) { return run(verifyEmailAttach(a, "a@b.c", "1")); },
       ""},
      {"uploadPhoto", routes::kMePhotoUpload, [](Auth& a) { return run(uploadPhoto(a, "x", "image/png", "a.png")); },
       ""},
      {"deletePhoto", routes::kMePhotoDelete, [](Auth& a) { return run(deletePhoto(a)); }, ""},
  };
  // The 201 fails although it comes with a body built by routes::session(): the status decides. An
  // object as detail is printed like the list above, so {"field": "email"} becomes {field: email}.
  check(*this, fake, *auth, ops,
        {
            {fake::json(201, routes::session()), is("Exception: Gagal (201)")},
            {fake::detail(400, "Kode salah"), is("Exception: Kode salah")},
            {fake::json(422, {{"detail", {{"field", "email"}}}}), is("Exception: {field: email}")},
            {fake::empty(401), is("Exception: Gagal (401)")},
        });
}

// The message is built from the request and the status alone. The 400 carries a detail that must
// not show up, a 401 gets no special treatment, and a 204 fails like the rest.
TEST_F(Failures, NamedRequest) {
  const std::vector<Op> ops = {
      {"fetchCoveredWordIds", routes::kCovered, [](Auth& a) { return run(fetchCoveredWordIds(a, 1, 1)); },
       "GET /me/covered"},
      {"fetchWordIds", routes::kWords, [](Auth&) { return run(fetchWordIds(1, 1)); }, "GET /words"},
      {"fetchStats", routes::kMeStats, [](Auth& a) { return run(fetchStats(a)); }, "GET /me/stats"},
      {"fetchSessions", routes::kSessions, [](Auth& a) { return run(fetchSessions(a)); }, "GET /me/sessions"},
      {"fetchTaskCovered", routes::kTaskCovered, [](Auth& a) { return run(fetchTaskCovered(a, 3, 1, 2)); },
       "GET /tasks/covered"},
      {"dmBlock", routes::kDmBlock, [](Auth& a) { return run(dmBlock(a, 15, true)); }, "block"},
  };
  // For fetchStats and 401 this gives "Exception: GET /me/stats → 401", the escape being the
  // arrow. dmBlock is the odd one: its text starts with "block", not with a method and path.
  auto named = [](const Op& op, int status) {
    return "Exception: " + op.request + " \u2192 " + std::to_string(status);
  };
  // The lambdas hold named by reference, which is fine because check() has called them all before
  // this test's locals go away.
  check(*this, fake, *auth, ops,
        {
            {fake::detail(400, "ignored"), [&](const Op& op) { return named(op, 400); }},
            {fake::empty(401), [&](const Op& op) { return named(op, 401); }},
            {fake::json(204, Json::object()), [&](const Op& op) { return named(op, 204); }},
        });
}

// Only the 401 differs from NamedRequest: it becomes Unauthorized and the service's detail is
// dropped. Other statuses name the request with its real path, so group 5 shows as "GET
// /groups/5/leaderboard" and not as a route pattern.
TEST_F(Failures, UnauthorizedOn401) {
  const std::vector<Op> ops = {
      {"fetchProfile", routes::kMe, [](Auth& a) { return run(fetchProfile(a)); }, "GET /me"},
      {"fetchAssignments", routes::kAssignments, [](Auth& a) { return run(fetchAssignments(a)); },
       "GET /me/assignments"},
      {"fetchLeaderboard", routes::kLeaderboard, [](Auth& a) { return run(fetchLeaderboard(a, true)); },
       "GET /leaderboard"},
      {"fetchGroupLeaderboard", routes::kGroupLeaderboard, [](Auth& a) { return run(fetchGroupLeaderboard(a, 5)); },
       "GET /groups/5/leaderboard"},
      {"fetchNotificationPrefs", routes::kNotifPrefsGet, [](Auth& a) { return run(fetchNotificationPrefs(a)); },
       "GET /me/notification-prefs"},
      {"setNotificationPref", routes::kNotifPrefsPut,
       [](Auth& a) { return run(setNotificationPref(a, "t", "push", true)); }, "PUT /me/notification-prefs"},
  };
  check(*this, fake, *auth, ops,
        {
            {fake::detail(401, "Token kedaluwarsa"), is("Unauthorized")},
            {fake::detail(404, "ignored"), [](const Op& op) { return "Exception: " + op.request + " \u2192 404"; }},
            {fake::empty(500), [](const Op& op) { return "Exception: " + op.request + " \u2192 500"; }},
        });
}

// A 401 here gives one fixed text for all four operations, without the service's detail. For other
// statuses they part ways, which is why the second half pairs each operation with its own expected
// text.
TEST_F(Failures, SessionEndedIsAPlainFailure) {
  const std::vector<Op> ops = {
      {"fetchNotifications", routes::kNotifications, [](Auth& a) { return run(fetchNotifications(a)); }, ""},
      {"fetchConversations", routes::kDmConversations, [](Auth& a) { return run(fetchConversations(a)); },
       "GET /dm/conversations"},
      {"fetchDmMessages", routes::kDmMessages, [](Auth& a) { return run(fetchDmMessages(a, 15)); },
       "GET /dm/15/messages"},
      {"sendDmRest", routes::kDmSend, [](Auth& a) { return run(sendDmRest(a, 15, "x")); }, ""},
  };
  for (const auto& op : ops) {
    routes::on(fake, op.endpoint, fake::detail(401, "Token kedaluwarsa"));
    // The exception is kept instead of going through outcome(), because both its text and its kind
    // are checked.
    auto e = failureOf(op.call(*auth));
    EXPECT_EQ(errorText(e), "Exception: Sesi berakhir (401)") << op.name;
    // A caller that tests for Unauthorized must not find it here, although the status was 401.
    EXPECT_FALSE(isUnauthorized(e)) << op.name;
  }
  struct Case {
    Op op;
    fake::Response response;
    std::string expect;
  };
  // The indexes follow the order of ops above, so a row inserted there shifts them. sendDmRest
  // takes a detail only when it is text: the list answered with 400 falls back to "Gagal mengirim
  // (400)", whereas ServiceError would print the list.
  const std::vector<Case> others = {
      {ops[0], fake::detail(500, "Sibuk"), "ApiStatusException(500): Exception: Sibuk"},
      {ops[1], fake::detail(500, "Sibuk"), "Exception: GET /dm/conversations \u2192 500"},
      {ops[2], fake::detail(500, "Sibuk"), "Exception: GET /dm/15/messages \u2192 500"},
      {ops[3], fake::detail(400, "Pesan terlalu panjang"), "Exception: Pesan terlalu panjang"},
      {ops[3], fake::json(400, {{"detail", Json::array({{{"msg", "x"}}})}}), "Exception: Gagal mengirim (400)"},
      {ops[3], fake::text(502, "bad gateway"), "Exception: Gagal mengirim (502)"},
  };
  for (const auto& c : others) {
    routes::on(fake, c.op.endpoint, c.response);
    EXPECT_EQ(outcome(c.op.call(*auth)), c.expect) << c.op.name;
  }
}

// Three ways of treating the answer to a write: two operations with a "Gagal" fallback, the image
// upload with a fallback of its own, and markDmRead, which accepts whatever status comes back.
TEST_F(Failures, DirectMessageWrites) {
  const std::vector<Op> refusable = {
      {"dmReport", routes::kReport, [](Auth& a) { return run(dmReport(a, 15)); }, ""},
      {"setAllowDm", routes::kAllowDm, [](Auth& a) { return run(setAllowDm(a, true)); }, ""},
  };
  // Only a text detail is quoted. The list ["x"] gives "Gagal (400)", unlike the account
  // operations, which print structured details.
  check(*this, fake, *auth, refusable,
        {
            {fake::json(200, Json::object()), is("ok")},
            {fake::empty(403), is("Exception: Gagal (403)")},
            {fake::detail(429, "Terlalu sering"), is("Exception: Terlalu sering")},
            {fake::json(400, {{"detail", Json::array({"x"})}}), is("Exception: Gagal (400)")},
        });

  const std::vector<Op> uploads = {
      {"uploadDmImage", routes::kDmAttachment,
       [](Auth& a) { return run(uploadDmImage(a, "x", "a.jpg", "image/jpeg")); }, ""},
  };
  // A 401 is no special case: its detail is shown, or the fallback with 401 if the body is empty.
  // A 200 is not yet a success either, since a body with nothing but thumb_url ends in ParseError.
  check(*this, fake, *auth, uploads,
        {
            {fake::text(413, "Request Entity Too Large"), is("Exception: Upload gagal (413)")},
            {fake::detail(401, "Token"), is("Exception: Token")},
            {fake::empty(401), is("Exception: Upload gagal (401)")},
            {fake::json(200, {{"thumb_url", "t"}}), is("ParseError")},
        });

  // markDmRead looks at no status.
  routes::on(fake, routes::kDmRead, fake::empty(500));
  EXPECT_EQ(outcome(markDmRead(*auth, 15)), "ok");
}

// A failed or unreadable answer turns into a harmless default: both login methods on, zero unread,
// no invites. Each default is followed by a good answer that gives something else, so an operation
// that returned its default every time would not pass.
TEST_F(Failures, OperationsThatNeverFail) {
  struct Case {
    const char* name;
    routes::Endpoint endpoint;
    fake::Response response;
  };
  const std::vector<Case> cases = {
      {"500", routes::kAuthMethods, fake::empty(500)},
      {"not JSON", routes::kAuthMethods, fake::text(200, "ok")},
      {"wa as text", routes::kAuthMethods, fake::json(200, {{"wa", "yes"}})},
      {"google as text", routes::kAuthMethods, fake::json(200, {{"google", "no"}})},
  };
  for (const auto& c : cases) {
    routes::on(fake, c.endpoint, c.response);
    EXPECT_EQ(await(fetchAuthMethods()), (AuthMethods{true, true})) << c.name;
  }
  // The fields are judged one by one: wa is a real false and is taken over, google is missing and
  // stays true.
  routes::on(fake, routes::kAuthMethods, fake::json(200, {{"wa", false}}));
  EXPECT_EQ(await(fetchAuthMethods()), (AuthMethods{false, true}));

  // The last answer holds the count as the text "4", which is not converted and so gives 0.
  for (const auto& r : {fake::empty(500), fake::text(200, "x", "application/json"), fake::json(200, Json::object()),
                        fake::json(200, {{"count", "4"}})}) {
    routes::on(fake, routes::kUnreadCount, r);
    EXPECT_EQ(await(fetchNotifUnreadCount(*auth)), 0) << r.body;
  }
  // A number written with a fraction part is accepted: 4.0 reads as 4.
  routes::on(fake, routes::kUnreadCount, fake::json(200, {{"count", 4.0}}));
  EXPECT_EQ(await(fetchNotifUnreadCount(*auth)), 4);

  // The second answer is a 200 whose invite has a group_id and nothing else; it must yield no
  // invite rather than an error.
  for (const auto& r : {fake::detail(403, "x"), fake::json(200, {{"invites", Json::array({{{"group_id", 1}}})}})}) {
    routes::on(fake, routes::kOrgInvites, r);
    EXPECT_TRUE(await(fetchOrgInvites(*auth)).empty()) << r.body;
  }
  routes::on(fake, routes::kOrgInvites, fake::json(200, {{"invites", Json::array({routes::orgInvite(3, 5, "G")})}}));
  auto invites = await(fetchOrgInvites(*auth));
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_EQ(invites[0].groupId, 5);

  routes::on(fake, routes::kNotificationsRead, fake::empty(500));
  EXPECT_EQ(outcome(markNotificationsRead(*auth)), "ok");
}

TEST_F(Failures, TransportFailures) {
  // Broken connections end net's attempts (three for a GET, one for a POST that reached the
  // service): swallowed where the operation never fails, passed on everywhere else, also where the
  // status would not be examined.
  fake.script(routes::kAuthMethods.key(), fake::Fault::closeConnection, 3);
  EXPECT_EQ(await(fetchAuthMethods()), (AuthMethods{true, true}));
  // Three faults were scripted and three requests arrived, so the default came after the last
  // attempt and not after the first.
  EXPECT_EQ(routes::count(fake, routes::kAuthMethods), 3u);
  fake.script(routes::kNotificationsRead.key(), fake::Fault::closeConnection, 1);
  EXPECT_EQ(outcome(markNotificationsRead(*auth)), "ok");
  fake.script(routes::kDmRead.key(), fake::Fault::resetConnection, 1);
  auto e = failureOf(markDmRead(*auth, 15));
  // Rethrowing a null exception_ptr is undefined, so the test stops here if markDmRead raised
  // nothing.
  ASSERT_TRUE(e);
  EXPECT_THROW(std::rethrow_exception(e), ConnectionError);
  EXPECT_EQ(routes::count(fake, routes::kDmRead), 1u);
  // A coverage chunk the service read before the connection reset is not sent again.
  fake.script(routes::kCoverage.key(), fake::Fault::resetConnection, 3);
  EXPECT_THROW(std::rethrow_exception(failureOf(uploadCoverage(*auth, CoverageUpload{}))), ConnectionError);
  // Three resets were scripted, so a repeated upload would have met another one and still ended in
  // ConnectionError. The count is what shows that it was sent once.
  EXPECT_EQ(routes::count(fake, routes::kCoverage), 1u);
}

// Every call reads at most its body limit: the leaderboards read past the default 4 MiB (100,000
// rows are about 25 MB: 64 MiB leaves room), an answer past 4 MiB fails the other calls.
TEST_F(Failures, BodyLimitsFitWhatEachCallReads) {
  // The row has to be long: with its comma it must take at least 210 bytes for 20,000 of them to
  // pass 4 MiB (4,194,304 bytes). If fields are cut, the ASSERT_GT below stops the test instead of
  // letting it pass without reaching the limit.
  const std::string row = routes::leaderRow(1, "Pembaca Tadarima dengan nama yang cukup panjang", 123456,
                                            {{"photo_url", "https://cdn.tadarima.id/avatars/0000000001.jpg"},
                                             {"level", 7},
                                             {"level_name", "Penjaga Kalam"},
                                             {"tartil", 42},
                                             {"tartil_level", 3},
                                             {"tartil_level_name", "Murattil"}})
                              .dump();
  std::string rows = R"({"peringkat":[)";
  for (int i = 0; i < 20000; ++i) rows += (i ? "," : "") + row;
  rows += "]}";
  ASSERT_GT(rows.size(), kDefaultBodyLimit);
  routes::on(fake, routes::kLeaderboard, fake::text(200, rows, "application/json"));
  EXPECT_EQ(await(fetchLeaderboard(*auth, false)).size(), 20000u);

  // One byte over the limit. The blanks are not valid JSON either, so the expected exception also
  // shows that the size is what stops the call, not the parser.
  routes::on(fake, routes::kMeStats, fake::text(200, std::string(kDefaultBodyLimit + 1, ' '), "application/json"));
  EXPECT_THROW(std::rethrow_exception(failureOf(fetchStats(*auth))), ResponseTooLarge);
}

TEST_F(Failures, OwnClientSendsOnce) {
  // net() retries a 503; the two operations on a client of their own send once and fail at once.
  fake.script(routes::kMeStats.key(), fake::Fault::status(503), 3);
  // The contrast case: a GET through net() uses up all three scripted 503s and reports the last
  // one.
  EXPECT_EQ(outcome(fetchStats(*auth)), "Exception: GET /me/stats \u2192 503");
  EXPECT_EQ(routes::count(fake, routes::kMeStats), 3u);

  fake.script(routes::kNotifPrefsPut.key(), fake::Fault::status(503), 1);
  EXPECT_EQ(outcome(setNotificationPref(*auth, "t", "push", true)), "Exception: PUT /me/notification-prefs \u2192 503");
  EXPECT_EQ(routes::count(fake, routes::kNotifPrefsPut), 1u);

  fake.script(routes::kDmAttachment.key(), fake::Fault::status(503), 1);
  EXPECT_EQ(outcome(uploadDmImage(*auth, "x", "a.jpg", "image/jpeg")), "Exception: Upload gagal (503)");
  EXPECT_EQ(routes::count(fake, routes::kDmAttachment), 1u);

  fake.script(routes::kDmAttachment.key(), fake::Fault::closeConnection, 1);
  EXPECT_THROW(std::rethrow_exception(failureOf(uploadDmImage(*auth, "x", "a.jpg", "image/jpeg"))), ConnectionError);
  // The count goes on from the 503 above: one request for that, one for the closed connection. A
  // retry would make it three.
  EXPECT_EQ(routes::count(fake, routes::kDmAttachment), 2u);
}

}  // namespace
}  // namespace td::api::test
