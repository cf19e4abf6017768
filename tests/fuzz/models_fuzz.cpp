// Every model of the service's answers on any JSON object: it reads or raises the model's parse
// error, never anything else. The failure messages of answers are read from the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/models/assignments.h"
#include "api/models/dm.h"
#include "api/models/groups.h"
#include "api/models/khatam.h"
#include "api/models/notifications.h"
#include "api/models/org.h"
#include "api/models/personal.h"
#include "api/models/profile.h"
#include "api/models/read.h"
#include "api/models/reading.h"
#include "api/request.h"
#include "core/errors.h"
#include "net/net.h"

namespace {

using namespace td;
using namespace td::api;

template <typename Model>
void readAs(const json::Json& v) {
  try {
    (void)Model::fromJson(v);
  } catch (const Failure&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)errMsg(text);
  HttpResponse answer;
  answer.status = 400;
  answer.headers["Content-Type"] = "application/json";
  answer.body = std::string(text);
  (void)failureMessage(answer);
  // The leaderboard's own reader agrees with the tree reader of every other answer on what reads.
  bool fastRead = true;
  try {
    (void)parseLeaderRows(text);
  } catch (const Failure&) {
    fastRead = false;
  }
  json::Json v;
  try {
    v = json::parse(text);
  } catch (const json::ParseError&) {
    if (fastRead) __builtin_trap();
    return 0;
  }
  bool treeRead = true;
  try {
    json::asObject(v);
    (void)reqObjects<LeaderRow>(v, "peringkat");
  } catch (const Failure&) {
    treeRead = false;
  }
  if (fastRead != treeRead) __builtin_trap();
  readAs<TaskReader>(v);
  readAs<TugasItem>(v);
  readAs<TugasGroup>(v);
  readAs<LeaderRow>(v);
  readAs<DmMessage>(v);
  readAs<DmConversation>(v);
  readAs<GroupSummary>(v);
  readAs<Claimer>(v);
  readAs<GroupTask>(v);
  readAs<GroupDetail>(v);
  readAs<GroupMemberLite>(v);
  readAs<ReaderCoverage>(v);
  readAs<KhatamContributor>(v);
  readAs<KhatamCycle>(v);
  readAs<AppNotification>(v);
  readAs<NotifPref>(v);
  readAs<OrgInvite>(v);
  readAs<NgajiTarget>(v);
  readAs<NgajiToday>(v);
  readAs<NgajiKhatam>(v);
  readAs<NgajiSendiri>(v);
  readAs<NgajiReminder>(v);
  readAs<Profile>(v);
  readAs<AuthMethods>(v);
  readAs<PublicBadge>(v);
  readAs<PublicProfile>(v);
  readAs<LevelInfo>(v);
  readAs<AchievementBadge>(v);
  readAs<Achievements>(v);
  readAs<PageProgress>(v);
  readAs<MyStats>(v);
  readAs<SessionRecap>(v);
  readAs<RaporKaidah>(v);
  readAs<RaporPerbaikan>(v);
  readAs<Rapor>(v);
  return 0;
}
