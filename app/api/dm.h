#pragma once
// The REST side of direct messages. Failures are plain failures (never ApiStatusException, never
// Unauthorized: a 401 does not end the session here).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/models/dm.h"
#include "auth/auth.h"
#include "core/task.h"

namespace td::api {

Task<std::vector<DmConversation>> fetchConversations(Auth auth);
Task<std::vector<DmMessage>> fetchDmMessages(Auth auth, std::int64_t peerId);

// The picture of a message, as uploadDmImage gave it; each key is sent only when present.
struct DmAttachment {
  std::optional<std::string> imageUrl;
  std::optional<std::string> thumbUrl;
  std::optional<std::int64_t> imageW;
  std::optional<std::int64_t> imageH;
};
Json dmSendBody(const std::string& body, const DmAttachment& attachment);
// The stored message.
Task<DmMessage> sendDmRest(Auth auth, std::int64_t peerId, std::string body, DmAttachment attachment = {});
// Sent once (sendOnce: no retries; fails after 60 s without progress).
Task<DmImage> uploadDmImage(Auth auth, std::string bytes, std::string fileName, std::string mediaType);

// The status is not examined.
Task<void> markDmRead(Auth auth, std::int64_t peerId);
// False on any status but 200.
Task<bool> dmBlockStatus(Auth auth, std::int64_t peerId);
Task<void> dmBlock(Auth auth, std::int64_t peerId, bool block);
// Any status but 200 fails: the answer's text "detail", else "Gagal (<status>)".
Task<void> dmReport(Auth auth, std::int64_t userId);
// True on any status but 200.
Task<bool> fetchAllowDm(Auth auth);
// Any status but 200 fails: the answer's text "detail", else "Gagal (<status>)".
Task<void> setAllowDm(Auth auth, bool allow);

// "type/subtype" when the text has exactly one "/", else "image/jpeg".
std::string mt(std::string_view mediaType);

}  // namespace td::api
