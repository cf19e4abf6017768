/*
 * Supplies the fake service with its endpoint list, sample JSON answers and a default answer for
 * each listed endpoint. The sample builders fill in fixed fields and let merged() lay the caller's
 * `extra` over them; installDefaults() then registers their results through on(). Most defaults
 * are canned, while a few are handlers that read the request, and none of them stores anything
 * between requests. Tests look at what arrived through count(), last() and coverageCounted().
 */
#include "fake_service/routes/routes.h"

#include <set>
#include <utility>

namespace td::fake::routes {

namespace {
// Falls back to `def` when the parameter is missing, is not a number or does not fit an int.
// std::stoi reads leading digits only, so "12abc" gives 12.
int queryInt(const Request& r, const std::string& name, int def) {
  auto v = r.queryParam(name);
  if (!v) return def;
  try {
    return std::stoi(*v);
  } catch (...) {
    return def;
  }
}
}  // namespace

// Built once on the first call and then shared, so the returned reference stays valid for the rest
// of the program. A new endpoint constant must be added here too, or installDefaults() gives it no
// blanket answer.
const std::vector<Endpoint>& allEndpoints() {
  // The order matters where patterns overlap: kGroupDetail comes before kGroupSearch, so that GET
  // /groups/search is not taken for a group whose id is "search".
  static const std::vector<Endpoint> all = {
      kMe,
      kAuthMethods,
      kLogin,
      kOtpRequest,
      kOtpVerify,
      kRegister,
      kRegisterVerify,
      kPasswordForgot,
      kPasswordReset,
      kMeName,
      kMePhone,
      kMePhoneRequest,
      kMePhoneVerify,
      kMeEmailRequest,
      kMeEmailVerify,
      kMePassword,
      kMePhotoUpload,
      kMePhotoDelete,
      kDeleteAccount,
      kProgress,
      kCovered,
      kWords,
      kCoverage,
      kMeStats,
      kSessions,
      kRapor,
      kNgaji,
      kNgajiCovered,
      kNgajiPosition,
      kNgajiTarget,
      kNgajiReminderGet,
      kNgajiReminderPut,
      kNgajiCelebrated,
      kAssignments,
      kLeaderboard,
      kGroupLeaderboard,
      kNotifPrefsGet,
      kNotifPrefsPut,
      kGroupDetail,
      kGroupSearch,
      kGroupCreate,
      kGroupJoin,
      kGroupPhoto,
      kGroupMembers,
      kManagerPromote,
      kManagerRemove,
      kTaskAdd,
      kTaskAuto,
      kTaskDelete,
      kClaim,
      kUnclaim,
      kKickClaim,
      kTaskCovered,
      kPublicTask,
      kKhatamHistory,
      kCloseCycle,
      kNotifications,
      kNotificationsRead,
      kUnreadCount,
      kOrgInvites,
      kOrgInviteReply,
      kConsentSet,
      kConsentRevoke,
      kPublicUser,
      kAchievements,
      kDmConversations,
      kDmMessages,
      kDmSend,
      kDmAttachment,
      kDmRead,
      kDmBlockStatus,
      kDmBlock,
      kDmUnblock,
      kReport,
      kAllowDm,
  };
  return all;
}

// The answer is taken by value and moved on, so the caller may register one Response for several
// endpoints, as installDefaults() does.
std::string on(FakeService& fake, const Endpoint& e, Response canned) {
  return fake.on(e.method, e.pattern, std::move(canned));
}
std::string on(FakeService& fake, const Endpoint& e, Handler handler) {
  return fake.on(e.method, e.pattern, std::move(handler));
}
// Looks up by route pattern, not by a concrete path, so requests for different ids are not told
// apart here.
std::size_t count(const FakeService& fake, const Endpoint& e) { return fake.count(e.method, e.pattern); }
std::optional<Request> last(const FakeService& fake, const Endpoint& e) { return fake.last(e.method, e.pattern); }

// The merge is shallow: a nested object or array in `extra` replaces the whole one in `base`.
// Because null erases, `extra` cannot set a field to null; {"photo", nullptr} makes the key
// vanish, while nulls already in `base` stay. `base` is a copy, so the caller's value is
// untouched.
Json merged(Json base, const Json& extra) {
  for (auto it = extra.begin(); it != extra.end(); ++it) {
    if (it.value().is_null())
      base.erase(it.key());
    else
      base[it.key()] = it.value();
  }
  return base;
}

// The default user 7 is the same one that profile() describes, so signing in and then reading /me
// agree.
Json session(std::int64_t userId, const std::string& name, const std::string& token) {
  return {{"token", token}, {"user", {{"id", userId}, {"name", name}}}};
}

Json profile(const Json& extra) {
  return merged({{"id", 7},
                 {"name", "Ani"},
                 {"phone", "+628111"},
                 {"email", "ani@example.com"},
                 {"photo_url", nullptr},
                 {"is_admin", false},
                 {"needs_profile", false},
                 {"has_password", true},
                 {"needs_phone", false},
                 {"needs_email", false},
                 {"claim_pending", false},
                 {"allow_dm", true}},
                extra);
}

// Fields are independent samples and nothing is recomputed: stats({{"ayat", 9}}) still reports 12
// for "halaman".
Json stats(const Json& extra) {
  return merged({{"ayat", 120},
                 {"halaman", 12},
                 {"tugas", 3},
                 {"huruf", 5400},
                 {"kebaikan", 54000},
                 {"level", 2},
                 {"level_name", "Cahaya Fajar"},
                 {"khatam", 0},
                 {"rank", 5}},
                extra);
}

// The page range is inclusive, so pages 2 to 3 give a "total_hal" of 2. The surah range stays the
// same whatever pages are passed; override it through `extra` when a test depends on it.
Json tugasItem(std::int64_t id, int pageStart, int pageEnd, const Json& extra) {
  return merged({{"id", id},
                 {"page_start", pageStart},
                 {"page_end", pageEnd},
                 {"surah_start", 2},
                 {"ayah_start", 1},
                 {"surah_end", 2},
                 {"ayah_end", 16},
                 {"hal_selesai", 0},
                 {"total_hal", pageEnd - pageStart + 1},
                 {"persen", 0.0},
                 {"selesai", false},
                 {"due_date", "2026-12-31"},
                 {"status", "berjalan"},
                 {"tartil_required", false},
                 {"pembaca", Json::array()}},
                extra);
}

// Derives the totals from the items, so they cannot disagree with the list: two items, one with
// "selesai" true, give 1 of 2. An item without that key counts as not done.
Json tugasGroup(const std::string& name, Json items) {
  std::int64_t done = 0;
  for (const auto& i : items)
    if (i.value("selesai", false)) ++done;
  // The size must be read before the return statement moves `items` away.
  std::int64_t total = static_cast<std::int64_t>(items.size());
  return {{"grup", name}, {"tugas", std::move(items)}, {"selesai", done}, {"total", total}};
}

// "kebaikan" follows `ayat`: 120 gives 54000, the same pair that stats() reports.
Json leaderRow(std::int64_t id, const std::string& name, std::int64_t ayat, const Json& extra) {
  return merged({{"id", id},
                 {"name", name},
                 {"photo_url", nullptr},
                 {"ayat", ayat},
                 {"tugas", 1},
                 {"kebaikan", ayat * 450},
                 {"level", 1},
                 {"level_name", "Cahaya Pertama"},
                 {"khatam", 0},
                 {"tartil", 0},
                 {"tartil_level", 1},
                 {"tartil_level_name", ""}},
                extra);
}

// The default times span 25 minutes and "voiced_ms" is 15 of them. Overriding the times, as
// manySessions() does, leaves "voiced_ms" unchanged.
Json sessionRecap(std::int64_t id, const Json& extra) {
  return merged({{"id", id},
                 {"tanggal", "2026-12-01T10:00:00Z"},
                 {"selesai", "2026-12-01T10:25:00Z"},
                 {"voiced_ms", 900000},
                 {"halaman", 2},
                 {"kata", 300},
                 {"tartil", false}},
                extra);
}

// Json::array is spelled out around the one-element lists because the JSON library otherwise
// guesses between array and object from the nested braces. To change a single entry, pass the
// complete list in `extra`, since lists are replaced and not joined.
Json rapor(const Json& extra) {
  return merged({{"tartil", true},
                 {"pesan", "Bacaan bagus"},
                 {"persen", 85},
                 {"kaidah",
                  Json::array({{{"kode", "mad"}, {"nama", "Mad"}, {"saran", ""}, {"total", 10}, {"tepat", 8}}})},
                 {"perbaiki", Json::array({{{"word_id", 123},
                                            {"teks", "\xd8\xa7\xd9\x84\xd9\x84\xd9\x87"},
                                            {"ayat", "2:1"},
                                            {"nama", "Mad"},
                                            {"seharusnya", 2},
                                            {"dibaca", 1}}})}},
                extra);
}

// The sample numbers fit together: 20 of 604 pages is about 3.3 percent. They are literals, so a
// test that overrides "pages_done" must set "persen" as well.
Json ngaji(const Json& extra) {
  return merged({{"cycle_number", 1},
                 {"started_at", "2026-11-01T08:00:00Z"},
                 {"pages_done", 20},
                 {"total_pages", 604},
                 {"persen", 3.3},
                 {"juz_done", 1},
                 {"last_page", 21},
                 {"position_label", "Al-Baqarah 141"},
                 {"target", {{"kind", "none"}}},
                 {"today", {{"done_today", 0}, {"status", "bebas"}}},
                 {"khatam_selesai", 0},
                 {"riwayat", Json::array()}},
                extra);
}

Json groupSummary(std::int64_t id, const std::string& name, const Json& extra) {
  return merged({{"id", id},
                 {"name", name},
                 {"description", ""},
                 {"photo_url", nullptr},
                 {"anggota", 5},
                 {"tugas", 3},
                 {"khatam_persen", 10.0},
                 {"khatam_count", 0}},
                extra);
}

// Has no surah keys by default; manyGroupTasks() adds them through `extra` for some tasks, which
// lets tests cover both shapes.
Json groupTask(std::int64_t id, int pageStart, int pageEnd, const Json& extra) {
  return merged({{"id", id},
                 {"page_start", pageStart},
                 {"page_end", pageEnd},
                 {"note", nullptr},
                 {"claimers", Json::array()},
                 {"mine", false},
                 {"full", false}},
                extra);
}

// The page range is the claimer's own share and is not checked against the task's range. A null
// "photo" in `extra` removes the key, whereas leaving it out keeps an explicit null.
Json claimer(std::int64_t uid, const std::string& name, int pageStart, int pageEnd, const Json& extra) {
  return merged({{"uid", uid},
                 {"name", name},
                 {"photo", nullptr},
                 {"color", "#1F6B4A"},
                 {"page_start", pageStart},
                 {"page_end", pageEnd},
                 {"persen", 0.0},
                 {"level", 1}},
                extra);
}

// The counters are fixed and not derived from `tasks`: a detail with ten tasks still reports
// "pages_done" 0 unless `extra` says otherwise.
Json groupDetail(std::int64_t id, const std::string& name, Json tasks, const Json& extra) {
  return merged({{"id", id},
                 {"name", name},
                 {"description", "Grup tadarus"},
                 {"photo_url", nullptr},
                 {"created_by_name", "Ani"},
                 {"anggota", 5},
                 {"is_member", true},
                 {"is_koordinator", false},
                 {"is_creator", false},
                 {"managers", Json::array()},
                 {"total_ayat", 0},
                 {"khatam_persen", 0.0},
                 {"pages_done", 0},
                 {"pages_total", 604},
                 {"khatam_count", 0},
                 {"tadarus_count", 0},
                 {"tugas", std::move(tasks)},
                 {"org_reporting", false}},
                extra);
}

// Takes no `extra`; callers assign further fields on the result, which also lets them store a
// null, as manyMembers() does for "photo_url".
Json member(std::int64_t id, const std::string& name, const std::string& role) {
  return {{"id", id}, {"display_name", name}, {"photo_url", nullptr}, {"role", role}, {"is_creator", false}};
}

// The id is ten times the number, so cycle 1 has id 10 and code that confuses the two gets a
// visibly different value.
Json khatamCycle(std::int64_t number, const Json& extra) {
  return merged({{"id", number * 10},
                 {"cycle_number", number},
                 {"closed_at", "2026-11-30"},
                 {"page_start", 1},
                 {"page_end", 604},
                 {"percent", 100.0},
                 {"participant_count", 3},
                 {"reason", "khatam"},
                 {"is_khatam", true},
                 {"top", {{"id", 7}, {"name", "Ani"}}},
                 {"summary",
                  Json::array(
                      {{{"user_id", 7}, {"name", "Ani"}, {"pages", 300}, {"words", 40000}, {"percent", 50.0}}})}},
                extra);
}

Json notification(std::int64_t id, const std::string& title, const Json& extra) {
  return merged({{"id", id},
                 {"type", "task"},
                 {"label", "Tugas"},
                 {"title", title},
                 {"body", "Ada tugas baru"},
                 {"url", "/g/1"},
                 {"created_at", "2026-12-01T09:00:00Z"}},
                extra);
}

// The type doubles as the label. The three flags are positional, in the order push, whatsapp,
// email.
Json notifPref(const std::string& type, bool push, bool whatsapp, bool email) {
  return {{"type", type}, {"label", type}, {"channels", {{"push", push}, {"whatsapp", whatsapp}, {"email", email}}}};
}

// Both ids have the same type, so swapping them compiles silently; the client comes first, as in
// the path of kOrgInviteReply.
Json orgInvite(std::int64_t clientId, std::int64_t groupId, const std::string& groupName) {
  return {{"client_id", clientId},
          {"group_id", groupId},
          {"group_name", groupName},
          {"org_name", "Yayasan"},
          {"is_member", false}};
}

// Only the id and name follow the arguments, so two users differ in nothing else unless `extra` is
// given.
Json publicUser(std::int64_t id, const std::string& name, const Json& extra) {
  return merged({{"id", id},
                 {"name", name},
                 {"photo_url", nullptr},
                 {"level", 2},
                 {"level_name", "Cahaya Fajar"},
                 {"level_disclaimer", ""},
                 {"total_pages", 40},
                 {"juz", 2},
                 {"khatam_count", 0},
                 {"tasks_done", 3},
                 {"kebaikan", 9000},
                 {"rank", 5},
                 {"badges",
                  Json::array({{{"code", "first_page"}, {"name", "Halaman Pertama"}, {"arab", ""}, {"desc", ""}}})},
                 {"groups", Json::array({{{"id", 1}, {"name", "Tadarus Pagi"}}})}},
                extra);
}

// The loop gives thresholds 0, 1000 and 2000 with the first two obtained. That matches the totals
// below: 1500 words lie between 1000 and 2000, hence level 2 and a next threshold of 2000.
Json achievements(const Json& extra) {
  Json levels = Json::array();
  for (int i = 1; i <= 3; ++i)
    levels.push_back({{"level", i},
                      {"name", "Level " + std::to_string(i)},
                      {"threshold", (i - 1) * 1000},
                      {"obtained", i <= 2},
                      {"cara", ""}});
  return merged({{"level", 2},
                 {"level_name", "Level 2"},
                 {"total_words", 1500},
                 {"total_pages", 12},
                 {"next_threshold", 2000},
                 {"level_disclaimer", ""},
                 {"levels", levels},
                 {"badges", Json::array({{{"code", "first_page"}, {"name", "Halaman Pertama"}, {"earned", true}}})},
                 {"tartil_words", 0},
                 {"tartil_level", 1},
                 {"tartil_level_name", ""},
                 {"tartil_disclaimer", ""},
                 {"tartil_levels", levels}},
                extra);
}

// The null "read_at" stands in the base, so it survives merging and the message counts as unread
// until `extra` supplies a time.
Json dmMessage(std::int64_t id, std::int64_t from, std::int64_t to, const std::string& body, const Json& extra) {
  return merged({{"id", id},
                 {"sender_id", from},
                 {"recipient_id", to},
                 {"body", body},
                 {"image_url", nullptr},
                 {"thumb_url", nullptr},
                 {"created_at", "2026-12-01T09:00:00Z"},
                 {"read_at", nullptr}},
                extra);
}

// The last message comes from the peer and is unread. Its id 1 and text "Halo" match the message
// that the default kDmMessages handler returns.
Json conversation(std::int64_t peerId, const std::string& peerName, const Json& extra) {
  return merged({{"peer_id", peerId},
                 {"peer_name", peerName},
                 {"peer_photo", nullptr},
                 {"last_id", 1},
                 {"last_body", "Halo"},
                 {"last_image", nullptr},
                 {"last_sender", peerId},
                 {"last_at", "2026-12-01T09:00:00Z"},
                 {"unread", 1}},
                extra);
}

// Call this before registering a test's own answers: later registrations win, so calling it
// afterwards would cover them up.
void installDefaults(FakeService& fake) {
  const Response ok = json(200, Json::object());
  // The blanket empty object goes first so that the specific answers below override it. Endpoints
  // without one, such as kOtpRequest and kDmRead, keep answering {}.
  for (const auto& e : allEndpoints()) on(fake, e, ok);

  on(fake, kMe, json(200, profile()));
  on(fake, kAuthMethods, json(200, {{"wa", true}, {"email", true}, {"google", false}, {"apple", false}}));
  for (const auto& e : {kLogin, kOtpVerify, kPasswordReset}) on(fake, e, json(200, session()));
  // Same session as a login, plus the "claim_pending" flag that the other sign-in answers leave
  // out.
  on(fake, kRegisterVerify, json(200, merged(session(), {{"claim_pending", false}})));
  on(fake, kMePhone, json(200, {{"claim_pending", false}}));
  // A handler, because the answer repeats the address from the request; a body without one yields
  // an empty string.
  on(fake, kMeEmailVerify, [](const Request& r) { return json(200, {{"email", r.json().value("email", "")}}); });
  on(fake, kMePhotoUpload, json(200, {{"photo_url", "https://cdn.example/me.jpg"}}));

  // Answers one unread entry per page of the inclusive range: 5 to 7 gives three. Without
  // parameters it is page 1 alone, and a start beyond the end gives an empty list. Pages are not
  // capped at 604.
  on(fake, kProgress, [](const Request& r) {
    Json pages = Json::array();
    for (int p = queryInt(r, "page_start", 1); p <= queryInt(r, "page_end", 1); ++p)
      pages.push_back({{"page", p}, {"persen", 0.0}, {"sudah_dibaca", false}});
    return json(200, {{"pages", pages}});
  });
  on(fake, kCovered, json(200, {{"word_ids", Json::array()}}));
  // Pages 2 to 3 give twenty ids, 2001 to 2010 and 3001 to 3010. Ids of different pages cannot
  // collide, as a page uses just ten of its thousand numbers.
  on(fake, kWords, [](const Request& r) {
    Json ids = Json::array();
    // Ten words a page, numbered page * 1000 + n.
    for (int p = queryInt(r, "page_start", 1); p <= queryInt(r, "page_end", 1); ++p)
      for (int n = 1; n <= 10; ++n) ids.push_back(p * 1000 + n);
    return json(200, {{"word_ids", ids}});
  });
  // Accepts the upload without storing it, so the stats returned on "want_stats" are the same
  // sample before and after. Use coverageCounted() to see what was uploaded.
  on(fake, kCoverage, [](const Request& r) {
    Json body = r.json();
    if (body.value("want_stats", false)) return json(200, {{"ok", true}, {"stats", stats()}});
    return json(200, {{"ok", true}});
  });
  on(fake, kMeStats, json(200, stats()));
  on(fake, kSessions, json(200, {{"sesi", Json::array({sessionRecap(1)})}}));
  on(fake, kRapor, json(200, rapor()));

  on(fake, kNgaji, json(200, ngaji()));
  on(fake, kNgajiCovered, json(200, {{"word_ids", Json::array()}}));
  on(fake, kNgajiReminderGet, json(200, {{"enabled", false}, {"slots", Json::array()}}));

  // Task 11 on pages 2 to 3 also appears in the default group detail, so a test can go from the
  // assignment to its group.
  on(fake, kAssignments,
     json(200, {{"grup", Json::array({tugasGroup("Tadarus Pagi", Json::array({tugasItem(11, 2, 3)}))})}}));
  // Both leaderboards share these rows, and the group one ignores the id in its path.
  Json board = {{"peringkat", Json::array({leaderRow(7, "Ani", 120), leaderRow(8, "Budi", 90)})}};
  on(fake, kLeaderboard, json(200, board));
  on(fake, kGroupLeaderboard, json(200, board));
  on(fake, kNotifPrefsGet,
     json(200, {{"types", Json::array({notifPref("task", true, false, false), notifPref("dm", true, true, false)})}}));

  // Repeats the id from the path, so any numeric group exists, each with the same task 11.
  // std::stoll throws on an id that is not a number.
  on(fake, kGroupDetail, [](const Request& r) {
    std::int64_t id = std::stoll(r.param("id"));
    return json(200, groupDetail(id, "Tadarus Pagi", Json::array({groupTask(11, 2, 3)})));
  });
  // Must stay after kGroupDetail, whose ":id" pattern also matches this path.
  on(fake, kGroupSearch, json(200, {{"groups", Json::array({groupSummary(1, "Tadarus Pagi")})}}));
  // A test can open the new group straight away, since the detail handler above answers for id 99
  // too, though under the sample name.
  on(fake, kGroupCreate, json(200, {{"id", 99}}));
  on(fake, kGroupPhoto, json(200, {{"photo_url", "https://cdn.example/group.jpg"}}));
  on(fake, kGroupMembers, json(200, {{"members", Json::array({member(7, "Ani", "koordinator"), member(8, "Budi")})}}));
  on(fake, kTaskAuto, json(200, {{"created", 4}, {"removed", 0}}));
  on(fake, kTaskCovered, json(200, {{"mine", Json::array()}, {"others", Json::array()}}));
  // Leads to group 1, the one the default search returns.
  on(fake, kPublicTask, json(200, {{"group_id", 1}}));

  on(fake, kKhatamHistory, json(200, {{"cycles", Json::array({khatamCycle(1)})}}));
  on(fake, kCloseCycle, json(200, {{"cycle_number", 2}}));
  // The null "next_before_id" marks the end of the list, so paging stops after this one entry. It
  // is kept because this object does not pass through merged().
  on(fake, kNotifications,
     json(200, {{"items", Json::array({notification(1, "Tugas baru")})}, {"next_before_id", nullptr}}));
  // Agrees with the single notification above but stays 1 after a read request; InboxStore is the
  // one whose count follows.
  on(fake, kUnreadCount, json(200, {{"count", 1}}));
  on(fake, kOrgInvites, json(200, {{"invites", Json::array()}}));

  on(fake, kPublicUser, [](const Request& r) { return json(200, publicUser(std::stoll(r.param("id")), "Budi")); });
  on(fake, kAchievements, json(200, achievements()));

  // Peer 8 is also in the leaderboards and member list, so the same person can be followed across
  // screens.
  on(fake, kDmConversations, json(200, {{"conversations", Json::array({conversation(8, "Budi")})}}));
  // Whatever peer is in the path becomes the sender and user 7 the recipient, so each conversation
  // opens with one incoming message.
  on(fake, kDmMessages, [](const Request& r) {
    std::int64_t peer = std::stoll(r.param("peer"));
    return json(200, {{"messages", Json::array({dmMessage(1, peer, 7, "Halo")})}});
  });
  // Answers with the sent text but stores nothing: a second send gets id 2 again and the message
  // list does not grow. DmStore is for tests that read back.
  on(fake, kDmSend, [](const Request& r) {
    Json b = r.json();
    // A message without an image yields null here, which merged() turns into a missing key, so the
    // answer has no "image_url" or "thumb_url" at all.
    return json(200,
                dmMessage(2, 7, std::stoll(r.param("peer")), b.value("body", ""),
                          {{"image_url", b.value("image_url", Json())}, {"thumb_url", b.value("thumb_url", Json())}}));
  });
  on(fake, kDmAttachment,
     json(200, {{"url", "https://cdn.example/dm/1.jpg"},
                {"thumb_url", "https://cdn.example/dm/1_t.jpg"},
                {"w", 640},
                {"h", 480}}));
  // Stays false even after a kDmBlock request, as the defaults hold no state.
  on(fake, kDmBlockStatus, json(200, {{"blocked", false}}));
}

// Counts distinct pairs of upload and word, so a retried upload adds nothing. If upload "a" with
// words 3001 and 3002 arrives twice and upload "b" with 3001 once, the result is 3: the retry
// collapses, while the same word under another "client_uuid" counts again.
std::size_t coverageCounted(const FakeService& fake) {
  std::set<std::pair<std::string, std::int64_t>> counted;
  for (const auto& r : fake.find(kCoverage.method, kCoverage.pattern)) {
    // With exceptions switched off, a malformed body gives a discarded value, which fails the
    // is_object() test below and is skipped.
    const Json b = Json::parse(r.body, nullptr, false);
    // Presence is tested before indexing because `b` is const, and operator[] on a const object
    // requires the key to exist.
    if (!b.is_object() || !b.contains("client_uuid") || !b["client_uuid"].is_string() || !b.contains("hits") ||
        !b["hits"].is_array())
      continue;
    // Hits are checked one by one, so a bad entry is dropped without losing the rest of its
    // upload. A word id sent as a string or as 3001.0 is not counted.
    for (const auto& h : b["hits"])
      if (h.is_object() && h.contains("word_id") && h["word_id"].is_number_integer())
        counted.emplace(b["client_uuid"].get<std::string>(), h["word_id"].get<std::int64_t>());
  }
  return counted.size();
}

}  // namespace td::fake::routes
