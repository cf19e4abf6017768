#pragma once
// Per-endpoint helpers of the fake service: the list of every REST endpoint of the service, sample
// answers shaped like the service's, a default world that answers every endpoint, and stateful
// stores for the screens that write and read back (personal reading, notification preferences,
// the inbox, direct messages, a group's tasks).
//
//   td::fake::FakeService fake;
//   td::fake::routes::installDefaults(fake);                 // every endpoint answers sample data
//   td::fake::routes::on(fake, td::fake::routes::kMeStats, td::fake::json(200, stats({{"ayat", 9}})));
//   td::fake::routes::DmStore dms(fake, /*me=*/7);          // later registrations win
//   dms.addMessage(15, 7, "Assalamu'alaikum");
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_service/fake_service.h"

namespace td::fake::routes {

struct Endpoint {
  const char* method;
  const char* pattern;
  std::string key() const { return std::string(method) + " " + pattern; }
};

// Session and account.
inline constexpr Endpoint kMe{"GET", "/me"};
inline constexpr Endpoint kAuthMethods{"GET", "/auth/methods"};
inline constexpr Endpoint kLogin{"POST", "/auth/login"};
inline constexpr Endpoint kOtpRequest{"POST", "/auth/otp/request"};
inline constexpr Endpoint kOtpVerify{"POST", "/auth/otp/verify"};
inline constexpr Endpoint kRegister{"POST", "/auth/register"};
inline constexpr Endpoint kRegisterVerify{"POST", "/auth/register/verify"};
inline constexpr Endpoint kPasswordForgot{"POST", "/auth/password/forgot"};
inline constexpr Endpoint kPasswordReset{"POST", "/auth/password/reset"};
inline constexpr Endpoint kMeName{"POST", "/me/name"};
inline constexpr Endpoint kMePhone{"POST", "/auth/me/phone"};
inline constexpr Endpoint kMePhoneRequest{"POST", "/auth/me/phone/request"};
inline constexpr Endpoint kMePhoneVerify{"POST", "/auth/me/phone/verify"};
inline constexpr Endpoint kMeEmailRequest{"POST", "/auth/me/email/request"};
inline constexpr Endpoint kMeEmailVerify{"POST", "/auth/me/email/verify"};
inline constexpr Endpoint kMePassword{"POST", "/auth/me/password"};
inline constexpr Endpoint kMePhotoUpload{"POST", "/me/photo"};
inline constexpr Endpoint kMePhotoDelete{"DELETE", "/me/photo"};
inline constexpr Endpoint kDeleteAccount{"DELETE", "/auth/delete-account"};
// Reading progress, coverage, totals, sessions.
inline constexpr Endpoint kProgress{"GET", "/me/progress"};
inline constexpr Endpoint kCovered{"GET", "/me/covered"};
inline constexpr Endpoint kWords{"GET", "/words"};
inline constexpr Endpoint kCoverage{"POST", "/me/coverage"};
inline constexpr Endpoint kMeStats{"GET", "/me/stats"};
inline constexpr Endpoint kSessions{"GET", "/me/sessions"};
inline constexpr Endpoint kRapor{"GET", "/me/sessions/:id/rapor"};
// Personal reading.
inline constexpr Endpoint kNgaji{"GET", "/me/ngaji"};
inline constexpr Endpoint kNgajiCovered{"GET", "/me/ngaji/covered"};
inline constexpr Endpoint kNgajiPosition{"PUT", "/me/ngaji/position"};
inline constexpr Endpoint kNgajiTarget{"PUT", "/me/ngaji/target"};
inline constexpr Endpoint kNgajiReminderGet{"GET", "/me/ngaji/reminder"};
inline constexpr Endpoint kNgajiReminderPut{"PUT", "/me/ngaji/reminder"};
inline constexpr Endpoint kNgajiCelebrated{"POST", "/me/ngaji/celebrated"};
// Assignments, leaderboards, notification preferences.
inline constexpr Endpoint kAssignments{"GET", "/me/assignments"};
inline constexpr Endpoint kLeaderboard{"GET", "/leaderboard"};
inline constexpr Endpoint kGroupLeaderboard{"GET", "/groups/:id/leaderboard"};
inline constexpr Endpoint kNotifPrefsGet{"GET", "/me/notification-prefs"};
inline constexpr Endpoint kNotifPrefsPut{"PUT", "/me/notification-prefs"};
// Groups and tasks.
inline constexpr Endpoint kGroupDetail{"GET", "/groups/:id"};
inline constexpr Endpoint kGroupSearch{"GET", "/groups/search"};
inline constexpr Endpoint kGroupCreate{"POST", "/groups"};
inline constexpr Endpoint kGroupJoin{"POST", "/groups/:id/join"};
inline constexpr Endpoint kGroupPhoto{"POST", "/groups/:id/photo"};
inline constexpr Endpoint kGroupMembers{"GET", "/groups/:id/members"};
inline constexpr Endpoint kManagerPromote{"POST", "/groups/:id/managers/:uid"};
inline constexpr Endpoint kManagerRemove{"DELETE", "/groups/:id/managers/:uid"};
inline constexpr Endpoint kTaskAdd{"POST", "/groups/:id/tasks"};
inline constexpr Endpoint kTaskAuto{"POST", "/groups/:id/tasks/auto"};
inline constexpr Endpoint kTaskDelete{"DELETE", "/groups/:id/tasks/:tid"};
inline constexpr Endpoint kClaim{"POST", "/tasks/:id/claim"};
inline constexpr Endpoint kUnclaim{"DELETE", "/tasks/:id/claim"};
inline constexpr Endpoint kKickClaim{"DELETE", "/tasks/:id/claim/:uid"};
inline constexpr Endpoint kTaskCovered{"GET", "/tasks/:id/covered"};
inline constexpr Endpoint kPublicTask{"GET", "/public/tasks/:id"};
// Khatam periods, inbox, organisations.
inline constexpr Endpoint kKhatamHistory{"GET", "/public/groups/:id/khatam-history"};
inline constexpr Endpoint kCloseCycle{"POST", "/groups/:id/close-cycle"};
inline constexpr Endpoint kNotifications{"GET", "/me/notifications"};
inline constexpr Endpoint kNotificationsRead{"POST", "/me/notifications/read"};
inline constexpr Endpoint kUnreadCount{"GET", "/me/notifications/unread-count"};
inline constexpr Endpoint kOrgInvites{"GET", "/partner-admin/invites"};
inline constexpr Endpoint kOrgInviteReply{"POST", "/partner-admin/invites/:cid/:gid"};
inline constexpr Endpoint kConsentSet{"POST", "/groups/:id/consent"};
inline constexpr Endpoint kConsentRevoke{"DELETE", "/groups/:id/consent"};
// Profiles and achievements.
inline constexpr Endpoint kPublicUser{"GET", "/public/users/:id"};
inline constexpr Endpoint kAchievements{"GET", "/me/achievements"};
// Direct messages.
inline constexpr Endpoint kDmConversations{"GET", "/dm/conversations"};
inline constexpr Endpoint kDmMessages{"GET", "/dm/:peer/messages"};
inline constexpr Endpoint kDmSend{"POST", "/dm/:peer/messages"};
inline constexpr Endpoint kDmAttachment{"POST", "/dm/attachment"};
inline constexpr Endpoint kDmRead{"POST", "/dm/:peer/read"};
inline constexpr Endpoint kDmBlockStatus{"GET", "/dm/block/:peer"};
inline constexpr Endpoint kDmBlock{"POST", "/dm/block/:peer"};
inline constexpr Endpoint kDmUnblock{"DELETE", "/dm/block/:peer"};
inline constexpr Endpoint kReport{"POST", "/social/report"};
inline constexpr Endpoint kAllowDm{"POST", "/me/allow-dm"};

// Every endpoint above, in registration order (an exact path before a ":id" pattern it shadows is
// registered after it, since later registrations win).
const std::vector<Endpoint>& allEndpoints();

// Registers a canned answer or a handler for one endpoint; returns the route key for script().
std::string on(FakeService& fake, const Endpoint& e, Response canned);
std::string on(FakeService& fake, const Endpoint& e, Handler handler);
// Requests the fake saw for the endpoint.
std::size_t count(const FakeService& fake, const Endpoint& e);
std::optional<Request> last(const FakeService& fake, const Endpoint& e);

// Sample answers, shaped like the service's. `extra` keys are merged in last (null removes one).
Json merged(Json base, const Json& extra);
Json session(std::int64_t userId = 7, const std::string& name = "Ani", const std::string& token = "tok-7");
Json profile(const Json& extra = Json::object());
Json stats(const Json& extra = Json::object());
Json tugasItem(std::int64_t id, int pageStart, int pageEnd, const Json& extra = Json::object());
Json tugasGroup(const std::string& name, Json items);
Json leaderRow(std::int64_t id, const std::string& name, std::int64_t ayat, const Json& extra = Json::object());
Json sessionRecap(std::int64_t id, const Json& extra = Json::object());
Json rapor(const Json& extra = Json::object());
Json ngaji(const Json& extra = Json::object());
Json groupSummary(std::int64_t id, const std::string& name, const Json& extra = Json::object());
Json groupTask(std::int64_t id, int pageStart, int pageEnd, const Json& extra = Json::object());
Json claimer(std::int64_t uid, const std::string& name, int pageStart, int pageEnd, const Json& extra = Json::object());
Json groupDetail(std::int64_t id, const std::string& name, Json tasks = Json::array(),
                 const Json& extra = Json::object());
Json member(std::int64_t id, const std::string& name, const std::string& role = "anggota");
Json khatamCycle(std::int64_t number, const Json& extra = Json::object());
Json notification(std::int64_t id, const std::string& title, const Json& extra = Json::object());
Json notifPref(const std::string& type, bool push, bool whatsapp, bool email);
Json orgInvite(std::int64_t clientId, std::int64_t groupId, const std::string& groupName);
Json publicUser(std::int64_t id, const std::string& name, const Json& extra = Json::object());
Json achievements(const Json& extra = Json::object());
Json dmMessage(std::int64_t id, std::int64_t from, std::int64_t to, const std::string& body,
               const Json& extra = Json::object());
Json conversation(std::int64_t peerId, const std::string& peerName, const Json& extra = Json::object());

// Long lists, as the service may size them: `n` tasks over the Mushaf's pages (every other one with
// its surah range, a third with one to three readers), `n` members (koordinators first, one creator),
// `n` archived sessions (every third in tartil). Every fourth person has a photo under
// `photoBase` + "/img/<id>.png" when `photoBase` is given (servePictures answers them).
Json manyGroupTasks(int n, const std::string& photoBase = "");
Json manyMembers(int n, int koordinators = 3, const std::string& photoBase = "");
Json manySessions(int n);
// GET /img/<name> answers a small PNG.
void servePictures(FakeService& fake);

// Answers every endpoint with a 200 and sample data for a signed-in user 7 "Ani". Register your own
// answers afterwards to override single endpoints.
void installDefaults(FakeService& fake);

// Personal reading: position, target and reminder writes are stored and read back by GET /me/ngaji
// and GET /me/ngaji/reminder.
class NgajiStore {
public:
  explicit NgajiStore(FakeService& fake, Json state = ngaji());
  Json state() const { return *state_; }
  Json reminder() const { return *reminder_; }
  void setState(Json state) { *state_ = std::move(state); }

private:
  std::shared_ptr<Json> state_;
  std::shared_ptr<Json> reminder_;
};

// Notification preferences: PUT flips one channel of one type; GET lists them.
class NotifPrefsStore {
public:
  NotifPrefsStore(FakeService& fake, Json types);
  Json types() const { return *types_; }

private:
  std::shared_ptr<Json> types_;
};

// The inbox: newest first, pages of "limit" older than "before_id"; "read" marks everything read
// and the unread count follows.
class InboxStore {
public:
  explicit InboxStore(FakeService& fake);
  // Adds an entry with the next id (newer than every earlier one); returns its id.
  std::int64_t add(const std::string& title, const Json& extra = Json::object());
  std::int64_t unread() const;

private:
  struct State;
  std::shared_ptr<State> s_;
};

// Direct messages of user `me`: conversations follow the stored messages; sending stores and
// answers the message; read marks, blocks and the allow-DM switch are kept.
class DmStore {
public:
  DmStore(FakeService& fake, std::int64_t me);
  std::int64_t addMessage(std::int64_t from, std::int64_t to, const std::string& body);
  void setPeerName(std::int64_t peer, const std::string& name);
  bool blocked(std::int64_t peer) const;
  bool allowDm() const;
  std::vector<Json> messagesWith(std::int64_t peer) const;

private:
  struct State;
  std::shared_ptr<State> s_;
};

// One group with its tasks: adding, dividing, deleting, claiming and unclaiming change what
// GET /groups/<id> answers. Claims are made as user `me`.
class GroupStore {
public:
  GroupStore(FakeService& fake, std::int64_t groupId, std::string name, std::int64_t me = 7);
  std::int64_t addTask(int pageStart, int pageEnd);
  Json detail() const;

private:
  struct State;
  std::shared_ptr<State> s_;
};

}  // namespace td::fake::routes
