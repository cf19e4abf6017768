/*
 * Turns inbox entries and channel preferences into values, with missing texts and switches falling
 * back to defaults.
 */
#include "api/models/notifications.h"

namespace td::api {

using namespace json;

AppNotification AppNotification::fromJson(const Json& o) {
  AppNotification n;
  n.id = req<Int>(o, "id");
  n.type = get<Text>(o, "type", "");
  n.label = get<Text>(o, "label", "");
  n.title = opt<Text>(o, "title");
  n.body = opt<Text>(o, "body");
  n.url = opt<Text>(o, "url");
  // An empty url counts as none, so callers need test only for presence.
  if (n.url && n.url->empty()) n.url.reset();
  if (auto t = optDate(o, "created_at")) n.createdAt = t->toLocal();
  return n;
}

NotifPref NotifPref::fromJson(const Json& o) {
  NotifPref p;
  p.type = req<Text>(o, "type");
  // Falls back to the type just read, so type has to be read first.
  p.label = get<Text>(o, "label", p.type);
  if (auto ch = opt<Object>(o, "channels")) {
    p.push = get<Bool>(*ch, "push", false);
    p.whatsapp = get<Bool>(*ch, "whatsapp", false);
    p.email = get<Bool>(*ch, "email", false);
  }
  return p;
}

}  // namespace td::api
