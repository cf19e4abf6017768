/*
 * Plain value types that hold no connection or session; DmMessage and DmConversation are filled
 * from a JSON object by their own fromJson, while DmImage declares no parser.
 */
#pragma once
// Direct messages, conversations and uploaded message pictures.
#include <cstdint>
#include <optional>
#include <string>

#include "api/models/read.h"

namespace td::api {

struct DmMessage {
  std::int64_t id = 0;
  std::int64_t senderId = 0;
  std::int64_t recipientId = 0;
  std::string body;
  std::optional<std::string> imageUrl;
  std::optional<std::string> thumbUrl;
  DateTime createdAt;  // local time
  // Local time like createdAt; empty when the answer gives no read time.
  std::optional<DateTime> readAt;
  static DmMessage fromJson(const Json& o);
};

struct DmConversation {
  std::int64_t peerId = 0;
  std::string peerName;
  std::optional<std::string> peerPhoto;
  std::string lastBody;
  std::optional<std::string> lastImage;
  std::int64_t lastSender = 0;
  DateTime lastAt;  // local time
  // Stays 0 when the answer carries no count.
  std::int64_t unread = 0;
  static DmConversation fromJson(const Json& o);
};

struct DmImage {
  std::string url;
  std::optional<std::string> thumbUrl;
  std::optional<std::int64_t> w;
  std::optional<std::int64_t> h;
};

}  // namespace td::api
