#pragma once
// Organisation invitations and the user's consent to a group's reporting.
#include <cstdint>
#include <string>
#include <vector>

#include "api/models/org.h"
#include "auth/auth.h"
#include "core/task.h"

namespace td::api {

// The version of the consent text the user agrees to.
inline constexpr const char* kConsentTextVersion = "org-2026-08-30";

// Never fails: an empty list on any failure.
Task<std::vector<OrgInvite>> fetchOrgInvites(Auth auth);
// `action`: "accept", "decline" or "later".
Task<void> replyOrgInvite(Auth auth, OrgInvite invite, std::string action);
Task<void> setGroupConsent(Auth auth, std::int64_t groupId, bool report, bool tartil);
Task<void> revokeGroupConsent(Auth auth, std::int64_t groupId);

}  // namespace td::api
