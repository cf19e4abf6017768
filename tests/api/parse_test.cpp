// Reading answers: the rules that fail a whole call, and the defaults of what is missing.
#include <functional>

#include "api_fixture.h"

namespace td::api::test {
namespace {

using fake::Json;

// A test sets the answer of an endpoint on `fake` and then runs a fetch function with `*auth`. The
// helper call does both in one step. Functions with further arguments, such as groupDetail, do not
// fit its pointer type, so their tests write the two steps out.
class Parsing : public ApiTest {
protected:
  template <typename T>
  T call(const routes::Endpoint& e, const Json& answer, Task<T> (*fn)(Auth)) {
    // The answer has to be in place before the task runs. The status is fixed at 200, so cases
    // about error statuses set their own answer.
    routes::on(fake, e, fake::json(200, answer));
    return await(fn(*auth));
  }
};

// Each row: one answer that breaks a rule (the whole call fails) or that just passes.
TEST_F(Parsing, RulesThatFailTheWholeCall) {
  struct Case {
    const char* name;
    routes::Endpoint endpoint;
    fake::Response answer;
    // The calls return different types, but one table needs one type, so `run` below reduces each
    // to Task<void>. Only success or failure matters here.
    std::function<Task<void>(Auth&)> call;
    bool ok;
  };
  // Awaiting inside the wrapper passes an exception of the inner task on to the outer one, where
  // outcome can see it. The task is taken by value so that it lives in the coroutine frame until
  // it has finished.
  auto run = [](auto task) -> Task<void> { (void)co_await task; };
  auto json = [](const Json& v) { return fake::json(200, v); };
  const Json task = routes::groupTask(1, 1, 2);
  // Rows that use a routes builder override one key, which is then the one on trial. Json::array
  // is written out because nlohmann turns a brace list made only of pairs that begin with a text
  // into an object. Ids and page numbers must be JSON integers: 7.0 and 5.0 fail here, while
  // counts such as 2.7 are accepted in the tests below.
  const std::vector<Case> cases = {
      {"answer not JSON", routes::kMeStats, fake::text(200, "<html>"), [&](Auth& a) { return run(fetchStats(a)); },
       false},
      {"answer a list", routes::kMeStats, json(Json::array({1})), [&](Auth& a) { return run(fetchStats(a)); }, false},
      {"totals without tugas", routes::kMeStats, json(routes::stats({{"tugas", nullptr}})),
       [&](Auth& a) { return run(fetchStats(a)); }, false},
      {"totals with a text count", routes::kMeStats, json(routes::stats({{"ayat", "3"}})),
       [&](Auth& a) { return run(fetchStats(a)); }, false},
      {"coverage stats object that breaks the rules", routes::kCoverage, json({{"stats", {{"ayat", 1}}}}),
       [&](Auth& a) { return run(uploadCoverage(a, CoverageUpload{})); }, false},
      {"one session without id", routes::kSessions,
       json({{"sesi", Json::array({routes::sessionRecap(1), routes::sessionRecap(2, {{"id", nullptr}})})}}),
       [&](Auth& a) { return run(fetchSessions(a)); }, false},
      {"sessions missing", routes::kSessions, json(Json::object()), [&](Auth& a) { return run(fetchSessions(a)); },
       false},
      {"report rule without kode", routes::kRapor,
       json(routes::rapor({{"kaidah", Json::array({{{"nama", "Mad"}, {"total", 1}, {"tepat", 1}}})}})),
       [&](Auth& a) { return run(fetchRapor(a, 1)); }, false},
      {"progress page as text", routes::kProgress, json({{"pages", Json::array({{{"page", "1"}}})}}),
       [&](Auth& a) { return run(fetchPageProgress(a, 1, 1)); }, false},
      {"profile without id", routes::kMe, json(routes::profile({{"id", nullptr}})),
       [&](Auth& a) { return run(fetchProfile(a)); }, false},
      {"profile id 7.0", routes::kMe, json(routes::profile({{"id", 7.0}})),
       [&](Auth& a) { return run(fetchProfile(a)); }, false},
      {"profile is_admin as text", routes::kMe, json(routes::profile({{"is_admin", "no"}})),
       [&](Auth& a) { return run(fetchProfile(a)); }, false},
      {"assignment page_start 5.0", routes::kAssignments,
       json({{"grup", Json::array({routes::tugasGroup(
                          "G", Json::array({routes::tugasItem(1, 5, 6, {{"page_start", 5.0}})}))})}}),
       [&](Auth& a) { return run(fetchAssignments(a)); }, false},
      {"assignment group without total", routes::kAssignments,
       json({{"grup", Json::array({{{"grup", "G"}, {"tugas", Json::array()}, {"selesai", 0}}})}}),
       [&](Auth& a) { return run(fetchAssignments(a)); }, false},
      {"leaderboard row id as text", routes::kLeaderboard, json({{"peringkat", Json::array({{{"id", "7"}}})}}),
       [&](Auth& a) { return run(fetchLeaderboard(a, false)); }, false},
      {"leaderboard tartil_level as text", routes::kLeaderboard,
       json({{"peringkat", Json::array({{{"id", 7}, {"tartil_level", "x"}}})}}),
       [&](Auth& a) { return run(fetchLeaderboard(a, false)); }, false},
      {"notification channels as a list", routes::kNotifPrefsGet,
       json({{"types", Json::array({{{"type", "task"}, {"channels", Json::array()}}})}}),
       [&](Auth& a) { return run(fetchNotificationPrefs(a)); }, false},
      {"ngaji started_at not a date", routes::kNgaji, json(routes::ngaji({{"started_at", "kemarin"}})),
       [&](Auth& a) { return run(fetchNgaji(a)); }, false},
      {"ngaji history entry with a bad date", routes::kNgaji,
       json(
           routes::ngaji({{"riwayat", Json::array({{{"n", 1}, {"started_at", "2026-01-01"}, {"finished_at", "x"}}})}})),
       [&](Auth& a) { return run(fetchNgaji(a)); }, false},
      {"ngaji end_date not a date is no end date", routes::kNgaji,
       json(routes::ngaji({{"target", {{"kind", "tanggal"}, {"end_date", "besok"}}}})),
       [&](Auth& a) { return run(fetchNgaji(a)); }, true},
      {"reminder without slots", routes::kNgajiReminderGet, json({{"enabled", true}}),
       [&](Auth& a) { return run(fetchNgajiReminder(a)); }, false},
      {"group id 12.0", routes::kGroupDetail, json(routes::groupDetail(12, "G", Json::array(), {{"id", 12.0}})),
       [&](Auth& a) { return run(groupDetail(a, 12)); }, false},
      {"group without tugas", routes::kGroupDetail,
       json(routes::groupDetail(12, "G", Json::array(), {{"tugas", nullptr}})),
       [&](Auth& a) { return run(groupDetail(a, 12)); }, false},
      {"group manager with a text id", routes::kGroupDetail,
       json(routes::groupDetail(12, "G", Json::array(), {{"managers", Json::array({{{"id", "1"}}})}})),
       [&](Auth& a) { return run(groupDetail(a, 12)); }, false},
      {"group consent as text", routes::kGroupDetail,
       json(routes::groupDetail(12, "G", Json::array(), {{"consent", "yes"}})),
       [&](Auth& a) { return run(groupDetail(a, 12)); }, false},
      {"claimer without page_end", routes::kGroupDetail,
       json(routes::groupDetail(
           12, "G",
           Json::array({routes::groupTask(1, 1, 2, {{"claimers", Json::array({{{"uid", 1}, {"page_start", 1}}})}})}))),
       [&](Auth& a) { return run(groupDetail(a, 12)); }, false},
      {"search without groups", routes::kGroupSearch, json(Json::object()),
       [&](Auth& a) { return run(searchGroups(a, "x")); }, false},
      {"created group id 3.0", routes::kGroupCreate, json({{"id", 3.0}}),
       [&](Auth& a) { return run(createGroup(a, "G", "")); }, false},
      {"task coverage with a text word id", routes::kTaskCovered,
       json({{"mine", Json::array({"1"})}, {"others", Json::array()}}),
       [&](Auth& a) { return run(fetchTaskCovered(a, 1, 1, 1)); }, false},
      {"other reader without word_ids", routes::kTaskCovered,
       json({{"mine", Json::array()}, {"others", Json::array({{{"uid", 2}}})}}),
       [&](Auth& a) { return run(fetchTaskCovered(a, 1, 1, 1)); }, false},
      {"khatam period top as text", routes::kKhatamHistory,
       json({{"cycles", Json::array({routes::khatamCycle(1, {{"top", "Ani"}})})}}),
       [&](Auth& a) { return run(fetchKhatamHistory(a, 1)); }, false},
      {"closed period without number", routes::kCloseCycle, json(Json::object()),
       [&](Auth& a) { return run(closeKhatamCycle(a, 1)); }, false},
      {"inbox without items", routes::kNotifications, json({{"next_before_id", 3}}),
       [&](Auth& a) { return run(fetchNotifications(a)); }, false},
      {"inbox entry without id", routes::kNotifications, json({{"items", Json::array({{{"title", "x"}}})}}),
       [&](Auth& a) { return run(fetchNotifications(a)); }, false},
      {"public profile {}", routes::kPublicUser, json(Json::object()),
       [&](Auth& a) { return run(fetchPublicProfile(a, 8)); }, false},
      {"public profile group id 7.0", routes::kPublicUser,
       json(routes::publicUser(8, "B", {{"groups", Json::array({{{"id", 7.0}}})}})),
       [&](Auth& a) { return run(fetchPublicProfile(a, 8)); }, false},
      {"achievement level without level", routes::kAchievements, json({{"levels", Json::array({{{"name", "x"}}})}}),
       [&](Auth& a) { return run(fetchAchievements(a)); }, false},
      {"message created_at not a date", routes::kDmMessages,
       json({{"messages", Json::array({routes::dmMessage(1, 8, 7, "x", {{"created_at", "x"}})})}}),
       [&](Auth& a) { return run(fetchDmMessages(a, 8)); }, false},
      {"message read_at not a date", routes::kDmMessages,
       json({{"messages", Json::array({routes::dmMessage(1, 8, 7, "x", {{"read_at", "later"}})})}}),
       [&](Auth& a) { return run(fetchDmMessages(a, 8)); }, false},
      {"conversation without last_id", routes::kDmConversations,
       json({{"conversations", Json::array({routes::conversation(8, "B", {{"last_id", nullptr}})})}}),
       [&](Auth& a) { return run(fetchConversations(a)); }, false},
      {"block status not an object", routes::kDmBlockStatus, json(Json::array()),
       [&](Auth& a) { return run(dmBlockStatus(a, 8)); }, false},
      {"allow-dm profile not an object", routes::kMe, fake::text(200, "x", "application/json"),
       [&](Auth& a) { return run(fetchAllowDm(a)); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Neighbouring rows share an endpoint, so a new answer has to replace the one set before it.
    routes::on(fake, c.endpoint, c.answer);
    // The name of the error is compared, so a call that fails for another reason than parsing does
    // not pass.
    EXPECT_EQ(outcome(c.call(*auth)), c.ok ? "ok" : "ParseError");
  }
}

// What becomes the last totals received is the context's (the reading and menu tests).
TEST_F(Parsing, Totals) {
  // The answer holds three counts, and ayat 2.7 loses its fraction. The rest are defaults, where
  // level starts at 1 and not at 0.
  auto s = call(routes::kMeStats, {{"ayat", 2.7}, {"halaman", 1}, {"tugas", 0}}, &fetchStats);
  EXPECT_EQ(s.ayat, 2);
  EXPECT_EQ(s.level, 1);
  EXPECT_EQ(s.levelName, "");
  EXPECT_EQ(s.kebaikan, 0);
  EXPECT_EQ(s.khatam, 0);
  // A missing rank stays empty and does not become 0 like the counts.
  EXPECT_FALSE(s.rank);

  // A coverage answer's stats; none from one without.
  routes::on(fake, routes::kCoverage,
             fake::json(200, {{"stats", {{"ayat", 3}, {"halaman", 1}, {"tugas", 0}, {"rank", 4}}}}));
  auto fromUpload = await(uploadCoverage(*auth, CoverageUpload{}));
  ASSERT_TRUE(fromUpload);
  EXPECT_EQ(fromUpload->rank, 4);
  EXPECT_EQ(fromUpload->ayat, 3);
  // A missing, null or text value for stats gives no totals and does not fail the call. Only an
  // object is held to the rules: {"ayat": 1} alone is one of the failing rows above.
  for (const Json& answer : {Json::object(), Json{{"stats", nullptr}}, Json{{"stats", "x"}}}) {
    routes::on(fake, routes::kCoverage, fake::json(200, answer));
    EXPECT_FALSE(await(uploadCoverage(*auth, CoverageUpload{})));
  }
}

// The duration is end minus start when both can be read and the end is later. Otherwise voiced_ms
// is used, cut to whole milliseconds, and a null there gives 0. The first row shows which comes
// first: 10:00 to 10:25 gives 25 minutes although voiced_ms is 5.
TEST_F(Parsing, SessionDuration) {
  using std::chrono::milliseconds;
  struct Case {
    // Keys laid over the session that routes::sessionRecap builds. Rows that give only the end
    // take their start from that builder, so their results depend on its date.
    Json extra;
    milliseconds duration;
  };
  // In the second row the end 12:00+01:00 is 11:00 UTC, one hour after the start and not two, so
  // offsets must be applied before subtracting. An end before the start, or an unreadable one such
  // as "nanti", falls back to voiced_ms, where 2000.9 gives 2000.
  const std::vector<Case> cases = {
      {{{"tanggal", "2026-12-01T10:00:00"}, {"selesai", "2026-12-01T10:25:00"}, {"voiced_ms", 5}},
       milliseconds(25 * 60000)},
      {{{"tanggal", "2026-12-01T10:00:00Z"}, {"selesai", "2026-12-01T12:00:00+01:00"}}, milliseconds(60 * 60000)},
      {{{"selesai", nullptr}, {"voiced_ms", 5000}}, milliseconds(5000)},
      {{{"selesai", "2026-12-01T09:00:00Z"}, {"voiced_ms", 4000}}, milliseconds(4000)},
      {{{"selesai", "2026-12-01T10:00:00Z"}, {"voiced_ms", 3000}}, milliseconds(3000)},
      {{{"selesai", "nanti"}, {"voiced_ms", 2000.9}}, milliseconds(2000)},
      {{{"tanggal", nullptr}, {"selesai", nullptr}, {"voiced_ms", nullptr}}, milliseconds(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    auto list = call(routes::kSessions, {{"sesi", Json::array({routes::sessionRecap(1, c.extra)})}}, &fetchSessions);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].duration, c.duration);
  }
  auto list = call(routes::kSessions, {{"sesi", Json::array({{{"id", 4}, {"tanggal", "2026-12-01"}}})}},
                   &fetchSessions);
  ASSERT_TRUE(list[0].tanggal);
  // A date without time or zone is read as local time and keeps its day. Taken as UTC and then
  // converted, it could become 30 November west of Greenwich.
  EXPECT_FALSE(list[0].tanggal->isUtc());
  EXPECT_EQ(list[0].tanggal->day(), 1);
  // halaman falls back to 0, but tartilPersen stays empty, which keeps "not given" apart from a
  // value of 0.
  EXPECT_EQ(list[0].halaman, 0);
  EXPECT_FALSE(list[0].tartilPersen);
}

TEST_F(Parsing, Defaults) {
  auto n = call(routes::kNgaji, {{"cycle_number", 1}, {"started_at", "2026-11-01T08:00:00Z"}}, &fetchNgaji);
  EXPECT_EQ(n.pagesDone, 0);
  EXPECT_EQ(n.totalPages, 604);
  EXPECT_EQ(n.persen, 0);
  EXPECT_EQ(n.lastPage, 1);
  // A missing target and a missing today still give objects that can be read: the target is not
  // active and the status is "bebas".
  EXPECT_FALSE(n.target.aktif());
  EXPECT_EQ(n.today.status, "bebas");
  EXPECT_EQ(n.today.doneToday, 0);
  EXPECT_TRUE(n.riwayat.empty());
  EXPECT_FALSE(n.baruKhatam);
  // The time was sent as UTC, yet the object holds local time. epochMillis compares the instant
  // itself, 2026-11-01 08:00 UTC, so the check does not depend on the time zone of the machine.
  EXPECT_FALSE(n.startedAt.isUtc());
  EXPECT_EQ(n.startedAt.epochMillis(), 1793520000000);

  auto k = call(routes::kNgaji,
                routes::ngaji({{"riwayat", Json::array({{{"n", 1},
                                                         {"started_at", "2026-01-01T00:00:00Z"},
                                                         {"finished_at", "2026-02-01T00:00:00Z"}}})}}),
                &fetchNgaji);
  ASSERT_EQ(k.riwayat.size(), 1u);
  // The entry carries no hari, which becomes 1 although its dates lie 31 days apart: it is a
  // default and is not computed from them.
  EXPECT_EQ(k.riwayat[0].hari, 1);

  auto rem = call(routes::kNgajiReminderGet, {{"slots", Json::array({"05:00"})}}, &fetchNgajiReminder);
  // enabled may be missing and then counts as off, while missing slots fail the call.
  EXPECT_FALSE(rem.enabled);
  EXPECT_EQ(rem.slots, std::vector<std::string>{"05:00"});

  auto p = call(routes::kMe, {{"id", 7}}, &fetchProfile);
  EXPECT_EQ(p.name, "");
  // These three stay empty when missing, whereas a missing name becomes an empty text.
  EXPECT_FALSE(p.phone || p.email || p.photoUrl);
  EXPECT_FALSE(p.needsProfile || p.hasPassword || p.needsPhone || p.needsEmail || p.claimPending);

  routes::on(fake, routes::kLeaderboard, fake::json(200, {{"peringkat", Json::array({{{"id", 3}}})}}));
  auto rows = await(fetchLeaderboard(*auth, false));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "");
  EXPECT_EQ(rows[0].level, 1);
  EXPECT_EQ(rows[0].ayat + rows[0].tugas + rows[0].kebaikan + rows[0].khatam + rows[0].tartil, 0);
  EXPECT_EQ(rows[0].levelName + rows[0].tartilLevelName, "");

  auto groups = call(
      routes::kAssignments,
      {{"grup", Json::array({routes::tugasGroup(
                    "G", Json::array({routes::tugasItem(1, 2, 3, {{"status", nullptr}, {"pembaca", nullptr}})}))})}},
      &fetchAssignments);
  // A null status is read as "berjalan" and a null pembaca as an empty list, so code behind the
  // reader has no null to handle.
  EXPECT_EQ(groups[0].tugas[0].status, "berjalan");
  EXPECT_TRUE(groups[0].tugas[0].pembaca.empty());

  auto prefs = call(routes::kNotifPrefsGet, {{"types", Json::array({{{"type", "dm"}}})}}, &fetchNotificationPrefs);
  // The type stands in for a missing label. Missing channels mean off, though channels given as a
  // list fail the call.
  EXPECT_EQ(prefs[0].label, "dm");
  EXPECT_FALSE(prefs[0].push || prefs[0].whatsapp || prefs[0].email);

  // Nothing is required at the top, so an empty object is a valid answer. An entry in levels, once
  // present, still needs its own level.
  auto ach = call(routes::kAchievements, Json::object(), &fetchAchievements);
  EXPECT_EQ(ach.level, 1);
  EXPECT_EQ(ach.tartilLevel, 1);
  EXPECT_EQ(ach.totalWords, 0);
  EXPECT_FALSE(ach.nextThreshold);
  EXPECT_TRUE(ach.levels.empty() && ach.badges.empty() && ach.tartilLevels.empty());

  routes::on(fake, routes::kPublicUser,
             fake::json(200, {{"id", 8},
                              {"level", 3.6},
                              {"groups", Json::array({{{"id", 7}, {"name", "A"}, {"anggota", 25}}})}}));
  auto pub = await(fetchPublicProfile(*auth, 8));
  EXPECT_EQ(pub.level, 3);
  ASSERT_EQ(pub.groups.size(), 1u);
  // anggota stays 0 although 25 was sent: the groups of a public profile do not take it over.
  EXPECT_EQ(pub.groups[0].anggota, 0);
  EXPECT_EQ(pub.groups[0].tugas, 0);
  EXPECT_EQ(pub.groups[0].name, "A");
}

TEST_F(Parsing, GroupsAndMembers) {
  // The second task lists uid 7 twice, as "A" and "A2", to show which one claimerOf picks. Its
  // first claimer has a null level.
  Json tasks = Json::array(
      {routes::groupTask(1, 1, 2, {{"claimers", nullptr}}),
       routes::groupTask(2, 3, 4,
                         {{"claimers",
                           Json::array({routes::claimer(8, "B", 3, 3, {{"level", nullptr}}),
                                        routes::claimer(7, "A", 3, 3), routes::claimer(7, "A2", 4, 4)})}})});
  routes::on(fake, routes::kGroupDetail,
             fake::json(200, routes::groupDetail(12, "G", tasks, {{"managers", nullptr}, {"anggota", 12.9}})));
  auto g = await(groupDetail(*auth, 12));
  // anggota is a count, so 12.9 becomes 12, while a group id sent as 12.0 fails the call.
  EXPECT_EQ(g.anggota, 12);
  EXPECT_FALSE(g.consentReport);
  EXPECT_FALSE(g.tugas[0].claimed());
  // Claimers keep the order of the answer, and the null level falls back to 1.
  EXPECT_EQ(g.tugas[1].claimers[0].level, 1);
  // Asserted because the next line dereferences the result. The first claimer with the uid wins,
  // so the name is "A" and not "A2". An unknown uid such as 9 gives an empty result.
  ASSERT_TRUE(g.tugas[1].claimerOf(7));
  EXPECT_EQ(g.tugas[1].claimerOf(7)->name, "A");
  EXPECT_FALSE(g.tugas[1].claimerOf(9));

  routes::on(fake, routes::kGroupDetail,
             fake::json(200, routes::groupDetail(12, "G", Json::array(), {{"consent", {{"report", true}}}})));
  g = await(groupDetail(*auth, 12));
  // A consent object may hold one flag without the other, but a consent given as a text fails the
  // call.
  EXPECT_EQ(g.consentReport, true);
  EXPECT_FALSE(g.consentTartil);

  routes::on(fake, routes::kGroupMembers, fake::json(200, {{"members", Json::array({{{"id", 8}}})}}));
  auto members = await(fetchGroupMembers(*auth, 12));
  // An id is enough for a member. The role falls back to "anggota", for which isKoordinator is
  // false.
  EXPECT_EQ(members[0].displayName, "Anggota");
  EXPECT_EQ(members[0].role, "anggota");
  EXPECT_FALSE(members[0].isKoordinator());
  // A missing members list is read as an empty one, and so is a missing cycles list below.
  // Sessions are stricter: an answer without "sesi" fails.
  routes::on(fake, routes::kGroupMembers, fake::json(200, Json::object()));
  EXPECT_TRUE(await(fetchGroupMembers(*auth, 12)).empty());

  routes::on(fake, routes::kKhatamHistory, fake::json(200, Json::object()));
  EXPECT_TRUE(await(fetchKhatamHistory(*auth, 12)).empty());
  routes::on(fake, routes::kKhatamHistory,
             fake::json(200, {{"cycles", Json::array({routes::khatamCycle(1, {{"top", nullptr}})})}}));
  // A null top leaves the period without a topName, while a top given as a text fails the call.
  EXPECT_FALSE(await(fetchKhatamHistory(*auth, 12))[0].topName);
}

TEST_F(Parsing, LooseReads) {
  struct GroupIdCase {
    fake::Response answer;
    std::optional<std::int64_t> id;
  };
  // The id is taken from a number or from digits in a text. A text that is no number, a fraction
  // such as 4.5, a missing key and a 404 give no id and raise nothing.
  const std::vector<GroupIdCase> groupIds = {
      {fake::json(200, {{"group_id", 42}}), 42},  {fake::json(200, {{"group_id", "42"}}), 42},
      {fake::json(200, {{"group_id", "x"}}), {}}, {fake::json(200, {{"group_id", 4.5}}), {}},
      {fake::json(200, Json::object()), {}},      {fake::detail(404, "Tidak ada"), {}},
  };
  for (const auto& c : groupIds) {
    routes::on(fake, routes::kPublicTask, c.answer);
    EXPECT_EQ(await(fetchTaskGroupId(*auth, 3)), c.id) << c.answer.body;
  }

  struct FlagCase {
    fake::Response answer;
    bool value;
  };
  // Only a JSON true in a 200 answer counts as blocked. The 500 whose body says true gives false,
  // so a flag in an error answer is not believed.
  const std::vector<FlagCase> blocked = {
      {fake::json(200, {{"blocked", true}}), true},
      {fake::json(200, {{"blocked", "yes"}}), false},
      {fake::json(200, Json::object()), false},
      {fake::json(500, {{"blocked", true}}), false},
  };
  for (const auto& c : blocked) {
    routes::on(fake, routes::kDmBlockStatus, c.answer);
    EXPECT_EQ(await(dmBlockStatus(*auth, 8)), c.value) << c.answer.body;
  }
  // The fallback is the other way round here: the result is true unless a 200 answer says exactly
  // false. The number 0 does not count as false, and the 500 gives true although its body says
  // false.
  const std::vector<FlagCase> allow = {
      {fake::json(200, Json::object()), true},         {fake::json(200, {{"allow_dm", nullptr}}), true},
      {fake::json(200, {{"allow_dm", false}}), false}, {fake::json(200, {{"allow_dm", 0}}), true},
      {fake::json(500, {{"allow_dm", false}}), true},
  };
  for (const auto& c : allow) {
    routes::on(fake, routes::kMe, c.answer);
    EXPECT_EQ(await(fetchAllowDm(*auth)), c.value) << c.answer.body;
  }

  // Word-id lists are handed over unchanged; a bad element fails only where it is read.
  routes::on(fake, routes::kCovered, fake::json(200, {{"word_ids", Json::array({5, "x"})}}));
  auto ids = await(fetchCoveredWordIds(*auth, 1, 1));
  // The size counts the bad element too, as no element has been converted yet.
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids.at(0), 5);
  EXPECT_THROW(ids.at(1), json::ParseError);

  routes::on(fake, routes::kNotifications,
             fake::json(200, {{"items",
                               Json::array({routes::notification(5, "a", {{"url", ""}, {"created_at", "x"}}),
                                            routes::notification(4, "b", {{"created_at", "2026-12-01T09:00:00Z"}})})},
                              {"next_before_id", 4.0}}));
  // Unlike a direct message, an inbox entry survives an unreadable created_at and just has no
  // time. An empty url also counts as none. next_before_id may be written as 4.0, although the ids
  // in the failing rows above may not be reals.
  auto page = await(fetchNotifications(*auth));
  EXPECT_EQ(page.nextBeforeId, 4);
  EXPECT_FALSE(page.items[0].url);
  EXPECT_FALSE(page.items[0].createdAt);
  ASSERT_TRUE(page.items[1].createdAt);
  EXPECT_FALSE(page.items[1].createdAt->isUtc());
  // The number is 2026-12-01 09:00 UTC in milliseconds: turning the time into local time leaves
  // the instant alone.
  EXPECT_EQ(page.items[1].createdAt->epochMillis(), 1796115600000);
  EXPECT_EQ(page.items[1].url, "/g/1");
}

}  // namespace
}  // namespace td::api::test
