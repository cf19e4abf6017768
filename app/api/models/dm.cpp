/*
 * Builds messages and conversations from JSON objects, turning the service's times to local time
 * and reading some keys without storing them.
 */
#include "api/models/dm.h"

namespace td::api {

using namespace json;

DmMessage DmMessage::fromJson(const Json& o) {
  DmMessage m;
  m.id = req<Int>(o, "id");
  m.senderId = req<Int>(o, "sender_id");
  m.recipientId = req<Int>(o, "recipient_id");
  m.body = get<Text>(o, "body", "");
  m.imageUrl = opt<Text>(o, "image_url");
  m.thumbUrl = opt<Text>(o, "thumb_url");
  // DmMessage has no field for the picture size; the keys are looked at but not kept.
  check<NumInt>(o, "image_w");
  check<NumInt>(o, "image_h");
  m.createdAt = reqDate(o, "created_at").toLocal();
  // Without a date here readAt stays empty.
  if (auto r = optStrictDate(o, "read_at")) m.readAt = r->toLocal();
  check<Text>(o, "sender_name");
  check<Text>(o, "sender_photo");
  return m;
}

DmConversation DmConversation::fromJson(const Json& o) {
  DmConversation c;
  c.peerId = req<Int>(o, "peer_id");
  c.peerName = get<Text>(o, "peer_name", "");
  c.peerPhoto = opt<Text>(o, "peer_photo");
  (void)req<Int>(o, "last_id");
  // A missing last_body becomes an empty text, while last_image stays optional.
  c.lastBody = get<Text>(o, "last_body", "");
  c.lastImage = opt<Text>(o, "last_image");
  c.lastSender = req<Int>(o, "last_sender");
  c.lastAt = reqDate(o, "last_at").toLocal();
  c.unread = get<NumInt>(o, "unread", 0);
  return c;
}

}  // namespace td::api
