/*
 * Lists and answers organisation invitations and records or withdraws consent for a group. Only
 * the listing hides failures; the three changes throw apiErr on any status but 200, so a caller
 * learns that its change was not confirmed.
 */
#include "api/org.h"

#include "api/request.h"

namespace td::api {

Task<std::vector<OrgInvite>> fetchOrgInvites(Auth auth) {
  try {
    auto r = co_await authGet(auth, "/partner-admin/invites");
    // A refused request and a thrown one both end in the empty list below, so callers cannot tell
    // failure from having no invitations.
    if (r.status == 200) co_return objectsOr<OrgInvite>(answerObject(r), "invites");
  } catch (...) {
  }
  co_return std::vector<OrgInvite>{};
}

Task<void> replyOrgInvite(Auth auth, OrgInvite invite, std::string action) {
  Json body = Json::object();
  body["action"] = action;
  // The path names the client first, then the group: 7 and 12 give "/partner-admin/invites/7/12".
  auto r = co_await authSendJson(auth, "POST",
                                 "/partner-admin/invites/" + num(invite.clientId) + "/" + num(invite.groupId), body);
  if (r.status != 200) throw apiErr(r);
}

Task<void> setGroupConsent(Auth auth, std::int64_t groupId, bool report, bool tartil) {
  Json body = Json::object();
  body["report"] = report;
  body["tartil"] = tartil;
  body["text_version"] = kConsentTextVersion;
  auto r = co_await authSendJson(auth, "POST", "/groups/" + num(groupId) + "/consent", body);
  if (r.status != 200) throw apiErr(r);
}

Task<void> revokeGroupConsent(Auth auth, std::int64_t groupId) {
  auto r = co_await authDelete(auth, "/groups/" + num(groupId) + "/consent");
  if (r.status != 200) throw apiErr(r);
}

}  // namespace td::api
