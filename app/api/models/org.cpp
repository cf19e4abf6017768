/*
 * Reads an invitation, failing without client_id or group_id, while the organisation's name may be
 * absent and membership defaults to false.
 */
#include "api/models/org.h"

namespace td::api {

using namespace json;

OrgInvite OrgInvite::fromJson(const Json& o) {
  OrgInvite i;
  i.clientId = req<NumInt>(o, "client_id");
  i.groupId = req<NumInt>(o, "group_id");
  i.groupName = get<Text>(o, "group_name", "");
  i.orgName = opt<Text>(o, "org_name");
  i.isMember = get<Bool>(o, "is_member", false);
  return i;
}

}  // namespace td::api
