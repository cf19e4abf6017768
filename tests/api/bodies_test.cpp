// What the operations put on the wire: method, path and query, session headers and body bytes.
#include <cmath>
#include <functional>
#include <limits>

#include "api_fixture.h"

namespace td::api::test {
namespace {

// Calls each operation with fixed arguments and compares what the fake service received, byte for
// byte where there is a body, so key order, omitted keys and number format are all part of the
// check. The tests are tables: the first ones go deep into bodies whose keys depend on the input,
// then one table covers the shape of many simple requests, and the last covers file uploads.
// Answers come from the default routes the fixture installs, and the signed-in session it saves
// supplies the token and build headers.
class Bodies : public ApiTest {};

// Gives a valid upload with one hit, one read word and no optional part set. A row edits a copy of
// it, so its expected body differs from the plain one just where the edit matters.
CoverageUpload baseUpload() {
  CoverageUpload u;
  u.pageStart = 3;
  u.pageEnd = 4;
  u.voicedMs = 1500;
  u.modelVersion = "on-device-v3";
  u.hits = {{3001, 120, 0.5}};
  u.readWords = {3002};
  u.clientUuid = "u-1";
  return u;
}

TEST_F(Bodies, CoverageUpload) {
  // JSON has no notation for NaN or infinity, so the upload must replace them before the body is
  // written.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<void(CoverageUpload&)> edit;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"plain: tajwid lists are not sent without the tartil flag",
       [](CoverageUpload& u) {
         // These three lists are filled on purpose although tartil stays false; the expected body
         // has none of their keys.
         u.tajwidMiss = {{3001, "mad", 2, 1, 0.25}};
         u.tajwidRules = {{"mad", 4, 3}};
         u.tajwidFixed = {3005};
       },
       R"({"page_start":3,"page_end":4,"voiced_ms":1500,"model_version":"on-device-v3",)"
       R"("hits":[{"word_id":3001,"t_ms":120,"confidence":0.5}],"read_words":[3002],"client_uuid":"u-1","final":false})"},
      {"task, personal, want_stats, final, no hits",
       [](CoverageUpload& u) {
         u.assignmentId = 11;
         u.personal = true;
         u.wantStats = true;
         u.final = true;
         // Emptied lists are still sent, as [], while unset options such as assignment_id in the
         // plain row leave their key out.
         u.hits.clear();
         u.readWords.clear();
       },
       R"({"page_start":3,"page_end":4,"voiced_ms":1500,"model_version":"on-device-v3","assignment_id":11,)"
       R"("personal":true,"hits":[],"read_words":[],"client_uuid":"u-1","final":true,"want_stats":true})"},
      {"tartil with fixed words; non-finite reals sent as 0",
       [&](CoverageUpload& u) {
         u.tartil = true;
         // The NaN confidence is expected as 0.0, so the hit itself is kept and its number stays a
         // real.
         u.hits = {{3001, 120, nan}};
         // The second entry has no `got` value, which is sent as null and not left out, and its
         // infinite score becomes 0.0.
         u.tajwidMiss = {{3001, "mad", 2, 1, 0.25}, {3003, "ghunnah", 1, std::nullopt, inf}};
         u.tajwidRules = {{"mad", 4, 3}};
         u.tajwidFixed = {3005};
       },
       R"({"page_start":3,"page_end":4,"voiced_ms":1500,"model_version":"on-device-v3",)"
       R"("hits":[{"word_id":3001,"t_ms":120,"confidence":0.0}],"read_words":[3002],"tartil":true,)"
       R"("tajwid_miss":[{"word_id":3001,"rule":"mad","expect":2,"got":1,"score":0.25},)"
       R"({"word_id":3003,"rule":"ghunnah","expect":1,"got":null,"score":0.0}],)"
       R"("tajwid_rules":[{"rule":"mad","total":4,"ok_count":3}],"tajwid_fixed":[3005],"client_uuid":"u-1","final":false})"},
      {"tartil without fixed words",
       [](CoverageUpload& u) {
         // With the flag set, tajwid_miss is sent even when empty, as [], but an empty tajwidFixed
         // leaves its key out.
         u.tartil = true;
         u.tajwidRules = {{"mad", 1, 1}};
       },
       R"({"page_start":3,"page_end":4,"voiced_ms":1500,"model_version":"on-device-v3",)"
       R"("hits":[{"word_id":3001,"t_ms":120,"confidence":0.5}],"read_words":[3002],"tartil":true,)"
       R"("tajwid_miss":[],"tajwid_rules":[{"rule":"mad","total":1,"ok_count":1}],"client_uuid":"u-1","final":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for every row, so edits such as a set flag or a cleared list do not reach the
    // next one.
    CoverageUpload u = baseUpload();
    c.edit(u);
    await(uploadCoverage(*auth, u));
    EXPECT_EQ(lastBody(routes::kCoverage), c.body);
    EXPECT_EQ(routes::last(fake, routes::kCoverage)->header("Content-Type"), "application/json");
  }
}

TEST_F(Bodies, AddGroupTask) {
  auto task = [](auto edit) {
    NewGroupTask t;
    edit(t);
    return t;
  };
  struct Case {
    const char* name;
    NewGroupTask task;
    std::string body;
  };
  // The body describes either pages or surahs, never both. note and due_date are sent as null when
  // unset, and so are the missing bounds of the chosen form; with nothing given the page form is
  // used.
  const std::vector<Case> cases = {
      {"pages only", task([](NewGroupTask& t) { t.pageStart = 2, t.pageEnd = 3; }),
       R"({"note":null,"page_start":2,"page_end":3,"due_date":null})"},
      {"tartil, note and due date", task([](NewGroupTask& t) {
         // tartil_required shows up in this row alone: when the flag is off the key is left out,
         // not sent as false.
         t.tartil = true, t.note = "Juz 1", t.dueDate = "2026-12-31", t.pageStart = 1, t.pageEnd = 21;
       }),
       R"({"note":"Juz 1","tartil_required":true,"page_start":1,"page_end":21,"due_date":"2026-12-31"})"},
      {"surah start and ayah start: the end repeats them",
       task([](NewGroupTask& t) { t.surahStart = 2, t.ayahStart = 5; }),
       R"({"note":null,"surah_start":2,"ayah_start":5,"surah_end":2,"ayah_end":5,"due_date":null})"},
      {"surah start alone", task([](NewGroupTask& t) { t.surahStart = 2; }),
       R"({"note":null,"surah_start":2,"ayah_start":null,"surah_end":2,"ayah_end":null,"due_date":null})"},
      {"surah range wins over pages", task([](NewGroupTask& t) {
         // Once a surah start is given the page start of 1 is dropped from the body. The end given
         // here, 3:10, is kept, whereas the rows above without an end repeat the start.
         t.pageStart = 1, t.surahStart = 2, t.ayahStart = 1, t.surahEnd = 3, t.ayahEnd = 10;
       }),
       R"({"note":null,"surah_start":2,"ayah_start":1,"surah_end":3,"ayah_end":10,"due_date":null})"},
      {"nothing given", NewGroupTask{}, R"({"note":null,"page_start":null,"page_end":null,"due_date":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The group id 5 is not part of the expected bodies; it goes to the service outside the JSON.
    await(addGroupTask(*auth, 5, c.task));
    EXPECT_EQ(lastBody(routes::kTaskAdd), c.body);
  }
}

TEST_F(Bodies, AutoDivideTasks) {
  struct Case {
    std::int64_t parts;
    bool replace;
    std::string due;
    std::string body;
  };
  // An empty due date leaves the key out here, unlike addGroupTask, which sends null for a missing
  // one.
  const std::vector<Case> cases = {
      {4, true, "", R"({"parts":4,"replace":true})"},
      {3, false, "2026-12-31", R"({"parts":3,"replace":false,"due_date":"2026-12-31"})"},
  };
  for (const auto& c : cases) {
    auto r = await(autoDivideTasks(*auth, 5, c.parts, c.replace, c.due));
    EXPECT_EQ(lastBody(routes::kTaskAuto), c.body);
    // The count is read from the service's answer and not worked out from the request: it is 4 for
    // the row that asks for 3 parts too.
    EXPECT_EQ(r.created, 4);
  }
}

TEST_F(Bodies, SaveNgajiTarget) {
  auto target = [](std::string kind, std::optional<DateTime> end, std::optional<std::int64_t> perDay,
                   std::optional<std::string> label) {
    return NgajiTarget{std::move(kind), end, perDay, std::move(label)};
  };
  struct Case {
    NgajiTarget target;
    std::string body;
  };
  // Unset fields are left out of the body, and a default target becomes just its kind, "none". In
  // the offset row, 23:30 on 7 March at -05:00 is 04:30 on 8 March in UTC, hence the later date.
  // Year 987 must keep its leading zero to stay four digits wide.
  const std::vector<Case> cases = {
      {target("harian", std::nullopt, 5, std::nullopt), R"({"kind":"harian","pages_per_day":5})"},
      {target("tanggal", DateTime::localDate(2026, 3, 7), std::nullopt, "Ramadan"),
       R"({"kind":"tanggal","end_date":"2026-03-07","label":"Ramadan"})"},
      // A parsed end date with an offset is in UTC; its own calendar fields are sent.
      {target("tanggal", DateTime::parseIso("2026-03-07T23:30:00-05:00"), std::nullopt, std::nullopt),
       R"({"kind":"tanggal","end_date":"2026-03-08"})"},
      {target("tanggal", DateTime::parseIso("0987-01-02"), 2, std::nullopt),
       R"({"kind":"tanggal","end_date":"0987-01-02","pages_per_day":2})"},
      {NgajiTarget{}, R"({"kind":"none"})"},
  };
  for (const auto& c : cases) {
    await(saveNgajiTarget(*auth, c.target));
    EXPECT_EQ(lastBody(routes::kNgajiTarget), c.body);
  }
}

TEST_F(Bodies, SendDmRest) {
  struct Case {
    std::string text;
    DmAttachment attachment;
    std::string body;
  };
  // The text is sent even when it is empty, so a picture without words has "body":"". Each
  // attachment field stands alone: the last row has a URL and a width but no thumbnail or height,
  // and just those two keys are missing.
  const std::vector<Case> cases = {
      {"Halo", {}, R"({"body":"Halo"})"},
      {"",
       {"https://cdn/u.jpg", "https://cdn/t.jpg", 640, 480},
       R"({"body":"","image_url":"https://cdn/u.jpg","thumb_url":"https://cdn/t.jpg","image_w":640,"image_h":480})"},
      {"x",
       {"https://cdn/u.jpg", std::nullopt, 640, std::nullopt},
       R"({"body":"x","image_url":"https://cdn/u.jpg","image_w":640})"},
  };
  for (const auto& c : cases) {
    auto m = await(sendDmRest(*auth, 15, c.text, c.attachment));
    EXPECT_EQ(lastBody(routes::kDmSend), c.body);
    EXPECT_EQ(m.body, c.text);
  }
}

// Every other request: its target, whether it carries the session, and its body.
TEST_F(Bodies, RequestShapes) {
  // `endpoint` names the route that must match, `target` is the exact path and query with the ids
  // filled in, and `session` tells whether the token and build headers are expected. An empty
  // `body` means that no body may be sent.
  struct Case {
    std::function<Task<void>()> call;
    routes::Endpoint endpoint;
    std::string target;
    bool session;
    std::string body;
  };
  // Turns each operation's task into Task<void>, so results of different types fit in one table.
  auto run = [](auto task) -> Task<void> { (void)co_await task; };
  Auth& a = *auth;
  // The rows hold lambdas, so nothing is sent while the table is built; a request starts when the
  // loop calls its row. The search row pins form encoding of the query: a space becomes +, &
  // becomes %26, / becomes %2F, and ü becomes its two UTF-8 bytes, %C3%BC.
  const std::vector<Case> cases = {
      {[&] { return run(fetchWordIds(3, 4)); }, routes::kWords, "/words?page_start=3&page_end=4", false, ""},
      {[&] { return run(fetchAuthMethods()); }, routes::kAuthMethods, "/auth/methods", false, ""},
      {[&] { return run(loginWithEmail(a, "a@b.c", "pw")); }, routes::kLogin, "/auth/login", false,
       R"({"email":"a@b.c","password":"pw"})"},
      {[&] { return run(requestOtp(a, "+62811")); }, routes::kOtpRequest, "/auth/otp/request", false,
       R"({"phone":"+62811"})"},
      {[&] { return run(verifyOtp(a, "+62811", "1234")); }, routes::kOtpVerify, "/auth/otp/verify", false,
       R"({"phone":"+62811","code":"1234"})"},
      {[&] { return run(verifyRegister(a, "a@b.c", "123456")); }, routes::kRegisterVerify, "/auth/register/verify",
       false, R"({"email":"a@b.c","code":"123456"})"},
      {[&] { return run(forgotPassword(a, "a@b.c")); }, routes::kPasswordForgot, "/auth/password/forgot", false,
       R"({"email":"a@b.c"})"},
      {[&] { return run(setPhone(a, "+62812")); }, routes::kMePhone, "/auth/me/phone", true, R"({"phone":"+62812"})"},
      {[&] { return run(requestEmailAttach(a, "a@b.c")); }, routes::kMeEmailRequest, "/auth/me/email/request", true,
       R"({"email":"a@b.c"})"},
      {[&] { return run(fetchProfile(a)); }, routes::kMe, "/me", true, ""},
      {[&] { return run(registerAccount(a, "Ani", "a@b.c", "pw", "+62811")); }, routes::kRegister, "/auth/register",
       false, R"({"name":"Ani","email":"a@b.c","password":"pw","phone":"+62811"})"},
      {[&] { return run(resetPassword(a, "a@b.c", "123456", "pw2")); }, routes::kPasswordReset, "/auth/password/reset",
       false, R"({"email":"a@b.c","code":"123456","password":"pw2"})"},
      {[&] { return run(setPassword(a, "new")); }, routes::kMePassword, "/auth/me/password", true,
       R"({"password":"new"})"},
      {[&] { return run(setPassword(a, "new", "old")); }, routes::kMePassword, "/auth/me/password", true,
       R"({"password":"new","current_password":"old"})"},
      {[&] { return run(verifyPhoneChange(a, "+62812", "1234")); }, routes::kMePhoneVerify, "/auth/me/phone/verify",
       true, R"({"phone":"+62812","code":"1234"})"},
      {[&] { return run(fetchCoveredWordIds(a, 1, 2)); }, routes::kCovered, "/me/covered?page_start=1&page_end=2", true,
       ""},
      {[&] { return run(fetchRapor(a, 31)); }, routes::kRapor, "/me/sessions/31/rapor", true, ""},
      {[&] { return run(fetchNgajiCovered(a, 5, 6)); }, routes::kNgajiCovered,
       "/me/ngaji/covered?page_start=5&page_end=6", true, ""},
      {[&] { return run(saveNgajiPosition(a, 9)); }, routes::kNgajiPosition, "/me/ngaji/position", true,
       R"({"page":9})"},
      {[&] { return run(saveNgajiPosition(a, 9, 9004)); }, routes::kNgajiPosition, "/me/ngaji/position", true,
       R"({"page":9,"word_id":9004})"},
      {[&] {
         // The first member is sent as `enabled` and the list as `slots`, in the given order.
         return run(saveNgajiReminder(a, NgajiReminder{true, {"05:00", "20:30"}}));
       },
       routes::kNgajiReminderPut, "/me/ngaji/reminder", true, R"({"enabled":true,"slots":["05:00","20:30"]})"},
      {[&] { return run(markNgajiCelebrated(a, 2)); }, routes::kNgajiCelebrated, "/me/ngaji/celebrated", true,
       R"({"cycle_number":2})"},
      {[&] { return run(fetchLeaderboard(a, false)); }, routes::kLeaderboard, "/leaderboard?limit=100000", true, ""},
      {[&] { return run(fetchLeaderboard(a, true)); }, routes::kLeaderboard, "/leaderboard?limit=100000&by=tartil",
       true, ""},
      {[&] { return run(setNotificationPref(a, "task", "whatsapp", true)); }, routes::kNotifPrefsPut,
       "/me/notification-prefs", true, R"({"notif_type":"task","channel":"whatsapp","enabled":true})"},
      {[&] { return run(searchGroups(a, "Tadarus pagi & malam/ü")); }, routes::kGroupSearch,
       "/groups/search?q=Tadarus+pagi+%26+malam%2F%C3%BC", true, ""},
      {[&] { return run(createGroup(a, "Grup", "Desk")); }, routes::kGroupCreate, "/groups", true,
       R"({"name":"Grup","description":"Desk"})"},
      {[&] { return run(joinGroup(a, 5)); }, routes::kGroupJoin, "/groups/5/join", true, ""},
      {[&] { return run(promoteGroupManager(a, 5, 8)); }, routes::kManagerPromote, "/groups/5/managers/8", true, ""},
      {[&] { return run(removeGroupManager(a, 5, 8)); }, routes::kManagerRemove, "/groups/5/managers/8", true, ""},
      {[&] { return run(deleteGroupTask(a, 5, 12)); }, routes::kTaskDelete, "/groups/5/tasks/12", true, ""},
      {[&] { return run(claimTask(a, 12, 3, 4)); }, routes::kClaim, "/tasks/12/claim", true,
       R"({"page_start":3,"page_end":4})"},
      {[&] { return run(unclaimTask(a, 12)); }, routes::kUnclaim, "/tasks/12/claim", true, ""},
      {[&] { return run(kickClaim(a, 12, 8)); }, routes::kKickClaim, "/tasks/12/claim/8", true, ""},
      {[&] { return run(fetchTaskCovered(a, 12, 3, 4)); }, routes::kTaskCovered,
       "/tasks/12/covered?page_start=3&page_end=4", true, ""},
      {[&] { return run(fetchNotifications(a)); }, routes::kNotifications, "/me/notifications?limit=30", true, ""},
      {[&] { return run(fetchNotifications(a, 812)); }, routes::kNotifications,
       "/me/notifications?limit=30&before_id=812", true, ""},
      {[&] { return run(markNotificationsRead(a)); }, routes::kNotificationsRead, "/me/notifications/read", true, "{}"},
      {[&] {
         // The first two numbers of the invite, 3 and 5, become the path in that order, and the
         // reply word is the whole body.
         return run(replyOrgInvite(a, OrgInvite{3, 5, "", std::nullopt, false}, "accept"));
       },
       routes::kOrgInviteReply, "/partner-admin/invites/3/5", true, R"({"action":"accept"})"},
      {[&] { return run(setGroupConsent(a, 5, true, false)); }, routes::kConsentSet, "/groups/5/consent", true,
       R"({"report":true,"tartil":false,"text_version":"org-2026-08-30"})"},
      {[&] { return run(revokeGroupConsent(a, 5)); }, routes::kConsentRevoke, "/groups/5/consent", true, ""},
      {[&] { return run(closeKhatamCycle(a, 5)); }, routes::kCloseCycle, "/groups/5/close-cycle", true, ""},
      {[&] { return run(fetchKhatamHistory(a, 5)); }, routes::kKhatamHistory, "/public/groups/5/khatam-history", true,
       ""},
      {[&] { return run(fetchPublicProfile(a, 8)); }, routes::kPublicUser, "/public/users/8", true, ""},
      {[&] { return run(markDmRead(a, 15)); }, routes::kDmRead, "/dm/15/read", true, ""},
      {[&] { return run(dmBlock(a, 15, true)); }, routes::kDmBlock, "/dm/block/15", true, ""},
      {[&] { return run(dmBlock(a, 15, false)); }, routes::kDmUnblock, "/dm/block/15", true, ""},
      {[&] { return run(dmReport(a, 15)); }, routes::kReport, "/social/report", true,
       R"({"target_type":"user","target_id":15})"},
      {[&] { return run(setAllowDm(a, false)); }, routes::kAllowDm, "/me/allow-dm", true, R"({"allow":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // Empties the log so that the count below covers this row alone; an operation that sends a
    // second request would fail it.
    fake.clearLog();
    await(c.call());
    // An ASSERT and not an EXPECT, because front() on an empty list is undefined.
    ASSERT_EQ(fake.requests().size(), 1u);
    const auto& r = fake.requests().front();
    EXPECT_EQ(r.method, c.endpoint.method);
    // The key identifies the route the service matched, while the target on the next line shows
    // the actual path, so a wrong id and a wrong route fail separately.
    EXPECT_EQ(r.route, c.endpoint.key());
    EXPECT_EQ(r.target(), c.target);
    EXPECT_EQ(r.body, c.body);
    // Checked in both directions: requests such as sign-in must lack the token even though a
    // session is present.
    EXPECT_EQ(r.findHeader("Authorization").has_value(), c.session);
    EXPECT_EQ(r.findHeader("x-app-build").has_value(), c.session);
    if (c.session) {
      // The sign-in rows earlier in the table store a new session from the default answers, so the
      // rows after them rely on those answers carrying "tok-7" as well.
      EXPECT_EQ(r.header("Authorization"), "Bearer tok-7");
    }
    // A JSON content type must be there exactly when a body is. Marking notifications read sends
    // "{}", so it has the header, while a join with no body does not.
    EXPECT_EQ(r.header("Content-Type") == "application/json", !c.body.empty());
  }
}

TEST_F(Bodies, MultipartUploads) {
  // The length is given because the data holds a zero byte; without it the string would end there
  // and lose its last two bytes. The non-text bytes show that the upload does not alter the
  // content.
  const std::string png("\x89PNG\r\n\x1a\n\0\1", 10);
  struct Case {
    std::function<Task<void>()> call;
    routes::Endpoint endpoint;
    std::string fileName;
    std::string contentType;
  };
  auto run = [](auto task) -> Task<void> { (void)co_await task; };
  Auth& a = *auth;
  // The type is lowercased, as "Image/PNG" shows, and a well-formed parameter such as q=1 is kept.
  // uploadDmImage takes the file name before the type, and it sends "png", which has no slash, as
  // image/jpeg instead of failing.
  const std::vector<Case> cases = {
      {[&] { return run(uploadPhoto(a, png, "Image/PNG", "me.png")); }, routes::kMePhotoUpload, "me.png", "image/png"},
      {[&] { return run(setGroupPhoto(a, 5, png, "image/jpeg; q=1", "g.jpg")); }, routes::kGroupPhoto, "g.jpg",
       "image/jpeg; q=1"},
      {[&] { return run(uploadDmImage(a, png, "d.png", "image/png")); }, routes::kDmAttachment, "d.png", "image/png"},
      {[&] { return run(uploadDmImage(a, png, "d.bin", "png")); }, routes::kDmAttachment, "d.bin", "image/jpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    await(c.call());
    // Both picture message rows use the same endpoint, so the latest request is taken, and the
    // differing file names confirm that it belongs to this row.
    auto r = routes::last(fake, c.endpoint);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->header("Authorization"), "Bearer tok-7");
    auto parts = r->multipart();
    // Stops the test before parts[0] is read if the body did not split into a single part.
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "file");
    EXPECT_EQ(parts[0].filename, c.fileName);
    EXPECT_EQ(parts[0].contentType, c.contentType);
    EXPECT_EQ(parts[0].body, png);
  }
}

}  // namespace
}  // namespace td::api::test
