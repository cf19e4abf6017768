/*
 * Answers the service's reading-progress, notification, direct-message and group-task routes from
 * state held in memory, so a value written through one route is what a later read returns. Each
 * store's constructor registers its handlers on the fake, and the handlers share the state through
 * a shared_ptr copy instead of pointing at the store. The store's own methods work on that same
 * state, so a test can seed or inspect it without sending a request. Ids come from counters in the
 * state and are not handed out again after a delete. There is no locking here, so handlers and
 * test code are expected to take turns.
 */
#include <algorithm>

#include "fake_service/routes/routes.h"

namespace td::fake::routes {

namespace {
// stoll throws when the parameter is not a number, and the exception leaves the handler; there is
// no fallback id.
std::int64_t idParam(const Request& r, const std::string& name) { return std::stoll(r.param(name)); }
}  // namespace

// The two documents are independent: reading progress starts from the caller's JSON, while the
// reminder always starts disabled with no slots. The PUT handler replaces the reminder whole, so a
// field left out of the request is gone afterwards.
NgajiStore::NgajiStore(FakeService& fake, Json state)
    : state_(std::make_shared<Json>(std::move(state))),
      reminder_(std::make_shared<Json>(Json{{"enabled", false}, {"slots", Json::array()}})) {
  auto st = state_;
  auto rem = reminder_;
  on(fake, kNgaji, [st](const Request&) { return json(200, *st); });
  on(fake, kNgajiPosition, [st](const Request& r) {
    (*st)["last_page"] = r.json().at("page");
    return json(200, {{"ok", true}});
  });
  on(fake, kNgajiTarget, [st](const Request& r) {
    Json t = r.json();
    // The target is rebuilt from scratch instead of merged. If the old one had pages_per_day and
    // the new request sends only kind and end_date, pages_per_day disappears.
    Json target = {{"kind", t.at("kind")}};
    for (const char* k : {"end_date", "pages_per_day", "label"})
      if (t.contains(k)) target[k] = t[k];
    (*st)["target"] = target;
    return json(200, {{"ok", true}});
  });
  on(fake, kNgajiReminderGet, [rem](const Request&) { return json(200, *rem); });
  on(fake, kNgajiReminderPut, [rem](const Request& r) {
    *rem = r.json();
    return json(200, {{"ok", true}});
  });
  on(fake, kNgajiCelebrated, [st](const Request&) {
    // Erasing a key that is absent does nothing, so a repeated call also answers ok.
    st->erase("baru_khatam");
    return json(200, {{"ok", true}});
  });
}

NotifPrefsStore::NotifPrefsStore(FakeService& fake, Json types) : types_(std::make_shared<Json>(std::move(types))) {
  auto t = types_;
  on(fake, kNotifPrefsGet, [t](const Request&) { return json(200, {{"types", *t}}); });
  on(fake, kNotifPrefsPut, [t](const Request& r) {
    Json b = r.json();
    // Iterates by reference so the change lands in the shared list. The first entry with the
    // requested type is updated, and a channel it did not have yet is created by the assignment.
    for (auto& type : *t) {
      if (type.at("type") == b.at("notif_type")) {
        type["channels"][b.at("channel").get<std::string>()] = b.at("enabled");
        return json(200, {{"ok", true}});
      }
    }
    return fake::detail(404, "Jenis notifikasi tidak dikenal");
  });
}

struct InboxStore::State {
  std::vector<Json> items;  // oldest first
  // The next id to give out. Ids run 1, 2, 3 without gaps, which lets the unread count be a
  // subtraction.
  std::int64_t nextId = 1;
  // Highest id covered by the last mark-as-read; 0 means nothing has been read.
  std::int64_t readUpTo = 0;
};

InboxStore::InboxStore(FakeService& fake) : s_(std::make_shared<State>()) {
  auto s = s_;
  // Pages from newest to oldest, with before_id exclusive. With ids 1 to 5 and limit 2, the first
  // page is 5, 4 with next_before_id 4; asking before 4 gives 3, 2 with cursor 2; the last page is
  // 1 with a null cursor.
  on(fake, kNotifications, [s](const Request& r) {
    std::size_t limit = 30;
    if (auto l = r.queryParam("limit")) limit = static_cast<std::size_t>(std::stoul(*l));
    std::optional<std::int64_t> before;
    if (auto b = r.queryParam("before_id")) before = std::stoll(*b);
    Json items = Json::array();
    for (auto it = s->items.rbegin(); it != s->items.rend() && items.size() < limit; ++it)
      if (!before || it->at("id").get<std::int64_t>() < *before) items.push_back(*it);
    Json next = nullptr;
    if (!items.empty()) {
      std::int64_t oldest = items.back().at("id").get<std::int64_t>();
      // The cursor is set only if something older than this page exists, so a page that ends
      // exactly at the oldest item does not lead to an empty one.
      bool more = std::any_of(s->items.begin(), s->items.end(),
                              [&](const Json& n) { return n.at("id").get<std::int64_t>() < oldest; });
      if (more) next = oldest;
    }
    return json(200, {{"items", items}, {"next_before_id", next}});
  });
  on(fake, kNotificationsRead, [s](const Request&) {
    // Marks everything issued so far. After three adds nextId is 4, so readUpTo becomes 3 and
    // unread drops to 0; the next add makes it 1.
    s->readUpTo = s->nextId - 1;
    return json(200, {{"ok", true}});
  });
  on(fake, kUnreadCount, [s](const Request&) { return json(200, {{"count", s->nextId - 1 - s->readUpTo}}); });
}

std::int64_t InboxStore::add(const std::string& title, const Json& extra) {
  std::int64_t id = s_->nextId++;
  s_->items.push_back(notification(id, title, extra));
  return id;
}

// Must stay the same formula as the unread-count route, or tests and client would see different
// numbers.
std::int64_t InboxStore::unread() const { return s_->nextId - 1 - s_->readUpTo; }

struct DmStore::State {
  std::int64_t me = 0;
  std::int64_t nextId = 1;
  std::vector<Json> messages;  // in sending order
  std::map<std::int64_t, std::string> names;
  std::map<std::int64_t, bool> blocked;
  bool allowDm = true;

  std::int64_t peerOf(const Json& m) const {
    auto from = m.at("sender_id").get<std::int64_t>();
    return from == me ? m.at("recipient_id").get<std::int64_t>() : from;
  }
  Json add(std::int64_t from, std::int64_t to, const std::string& body, const Json& extra = Json::object()) {
    Json m = dmMessage(nextId++, from, to, body, extra);
    messages.push_back(m);
    return m;
  }
};

DmStore::DmStore(FakeService& fake, std::int64_t me) : s_(std::make_shared<State>()) {
  s_->me = me;
  auto s = s_;
  // Builds the conversations from the message log on each request, so there is no summary to keep
  // in step with sends and reads.
  on(fake, kDmConversations, [s](const Request&) {
    std::map<std::int64_t, Json> byPeer;
    std::vector<std::int64_t> order;
    for (const auto& m : s->messages) {
      std::int64_t peer = s->peerOf(m);
      if (!byPeer.count(peer)) order.push_back(peer);
      Json& c = byPeer[peer];
      // The entry is overwritten for each message, so the running count is taken out first and put
      // back below. Two unread messages from a peer followed by my reply give unread 2 with my
      // reply as the last body.
      std::int64_t unread = c.is_null() ? 0 : c.value("unread", 0);
      if (m.at("sender_id") == peer && m.at("read_at").is_null()) ++unread;
      c = conversation(peer, s->names.count(peer) ? s->names[peer] : "Pengguna " + std::to_string(peer),
                       {{"last_id", m.at("id")},
                        {"last_body", m.at("body")},
                        {"last_image", m.at("image_url")},
                        {"last_sender", m.at("sender_id")},
                        {"last_at", m.at("created_at")},
                        {"unread", unread}});
    }
    Json list = Json::array();
    for (auto it = order.rbegin(); it != order.rend(); ++it) list.push_back(byPeer[*it]);
    return json(200, {{"conversations", list}});
  });
  on(fake, kDmMessages, [s](const Request& r) {
    std::int64_t peer = idParam(r, "peer");
    Json list = Json::array();
    for (const auto& m : s->messages)
      if (s->peerOf(m) == peer) list.push_back(m);
    return json(200, {{"messages", list}});
  });
  on(fake, kDmSend, [s](const Request& r) {
    std::int64_t peer = idParam(r, "peer");
    // The check comes before anything is stored, so a refused message leaves no trace in the log.
    // Looking up an unknown peer with [] adds it as not blocked.
    if (s->blocked[peer]) return fake::detail(403, "Pengguna diblokir");
    Json b = r.json();
    Json extra = Json::object();
    // Only these image fields are carried over from the request; other keys are dropped.
    for (const char* k : {"image_url", "thumb_url", "image_w", "image_h"})
      if (b.contains(k)) extra[k] = b[k];
    return json(200, s->add(s->me, peer, b.value("body", ""), extra));
  });
  on(fake, kDmRead, [s](const Request& r) {
    std::int64_t peer = idParam(r, "peer");
    // Only messages the peer sent are marked, and those already read keep their time. The fixed
    // timestamp keeps results repeatable.
    for (auto& m : s->messages)
      if (m.at("sender_id") == peer && m.at("read_at").is_null()) m["read_at"] = "2026-12-01T10:00:00Z";
    return json(200, {{"ok", true}});
  });
  on(fake, kDmBlockStatus, [s](const Request& r) { return json(200, {{"blocked", s->blocked[idParam(r, "peer")]}}); });
  on(fake, kDmBlock, [s](const Request& r) {
    s->blocked[idParam(r, "peer")] = true;
    return json(200, {{"ok", true}});
  });
  on(fake, kDmUnblock, [s](const Request& r) {
    s->blocked[idParam(r, "peer")] = false;
    return json(200, {{"ok", true}});
  });
  on(fake, kAllowDm, [s](const Request& r) {
    s->allowDm = r.json().at("allow").get<bool>();
    return json(200, {{"ok", true}});
  });
  on(fake, kMe, [s](const Request&) { return json(200, profile({{"id", s->me}, {"allow_dm", s->allowDm}})); });
}

// Adds directly to the log, in either direction, without the block check that the send route
// makes.
std::int64_t DmStore::addMessage(std::int64_t from, std::int64_t to, const std::string& body) {
  return s_->add(from, to, body).at("id").get<std::int64_t>();
}
void DmStore::setPeerName(std::int64_t peer, const std::string& name) { s_->names[peer] = name; }
bool DmStore::blocked(std::int64_t peer) const {
  // Uses find because [] would insert an entry and is not available on a const map. A peer never
  // mentioned counts as not blocked.
  auto it = s_->blocked.find(peer);
  return it != s_->blocked.end() && it->second;
}
bool DmStore::allowDm() const { return s_->allowDm; }
std::vector<Json> DmStore::messagesWith(std::int64_t peer) const {
  std::vector<Json> out;
  for (const auto& m : s_->messages)
    if (s_->peerOf(m) == peer) out.push_back(m);
  return out;
}

struct GroupStore::State {
  std::int64_t groupId = 0;
  std::string name;
  std::int64_t me = 7;
  std::int64_t nextTask = 1;
  std::vector<Json> tasks;

  // The pointer goes into the vector, so it is valid only until tasks is next added to, erased
  // from or cleared. Null means no such task.
  Json* task(std::int64_t id) {
    for (auto& t : tasks)
      if (t.at("id") == id) return &t;
    return nullptr;
  }
  Json detail() const {
    Json list = Json::array();
    for (const auto& t : tasks) list.push_back(t);
    return groupDetail(groupId, name, list);
  }
};

GroupStore::GroupStore(FakeService& fake, std::int64_t groupId, std::string name, std::int64_t me)
    : s_(std::make_shared<State>()) {
  s_->groupId = groupId;
  s_->name = std::move(name);
  s_->me = me;
  // Gives each group its own id range: group 5 starts at 501 and reaches group 6's first id, 601,
  // only with its 101st task.
  s_->nextTask = groupId * 100 + 1;
  auto s = s_;
  auto mine = [s](const Request& r) { return idParam(r, "id") == s->groupId; };
  on(fake, kGroupDetail, [s, mine](const Request& r) {
    if (!mine(r)) return fake::detail(404, "Grup tidak ditemukan");
    return json(200, s->detail());
  });
  on(fake, kTaskAdd, [s, mine](const Request& r) {
    if (!mine(r)) return fake::detail(404, "Grup tidak ditemukan");
    Json b = r.json();
    // A missing page and an explicit null both become 1. The null test has to come first, because
    // value() with an int default throws on a null instead of using the default.
    Json t = groupTask(s->nextTask++, b.value("page_start", Json(1)).is_null() ? 1 : b.value("page_start", 1),
                       b.value("page_end", Json(1)).is_null() ? 1 : b.value("page_end", 1),
                       {{"note", b.value("note", Json())}});
    s->tasks.push_back(t);
    return json(200, t);
  });
  on(fake, kTaskAuto, [s, mine](const Request& r) {
    if (!mine(r)) return fake::detail(404, "Grup tidak ditemukan");
    Json b = r.json();
    std::int64_t parts = b.at("parts").get<std::int64_t>();
    std::int64_t removed = 0;
    if (b.value("replace", false)) {
      // Counted before the clear, since the answer reports how many tasks were replaced.
      removed = static_cast<std::int64_t>(s->tasks.size());
      s->tasks.clear();
    }
    for (std::int64_t i = 0; i < parts; ++i) {
      // Splits pages 1 to 604 into adjacent ranges with integer division. Three parts give 1-201,
      // 202-402 and 403-604: each start is the previous end plus one, and the last part always
      // ends at 604. Zero parts skips the loop, so nothing is divided by zero.
      int first = static_cast<int>(1 + i * 604 / parts), lastPage = static_cast<int>((i + 1) * 604 / parts);
      s->tasks.push_back(groupTask(s->nextTask++, first, lastPage));
    }
    return json(200, {{"created", parts}, {"removed", removed}});
  });
  on(fake, kTaskDelete, [s](const Request& r) {
    std::int64_t id = idParam(r, "tid");
    auto before = s->tasks.size();
    s->tasks.erase(std::remove_if(s->tasks.begin(), s->tasks.end(), [&](const Json& t) { return t.at("id") == id; }),
                   s->tasks.end());
    // An unchanged size means no task had this id.
    if (s->tasks.size() == before) return fake::detail(404, "Tugas tidak ditemukan");
    return json(200, {{"ok", true}});
  });
  on(fake, kClaim, [s](const Request& r) {
    Json* t = s->task(idParam(r, "id"));
    if (!t) return fake::detail(404, "Tugas tidak ditemukan");
    Json b = r.json();
    (*t)["claimers"].push_back(claimer(s->me, "Ani", b.at("page_start").get<int>(), b.at("page_end").get<int>()));
    return json(200, {{"ok", true}});
  });
  // Shared by unclaim and kick, which differ only in whose uid is passed. It removes each claim
  // that user has on the task, and answers ok even if there was none.
  auto dropClaims = [s](std::int64_t taskId, std::int64_t uid) {
    Json* t = s->task(taskId);
    if (!t) return fake::detail(404, "Tugas tidak ditemukan");
    Json kept = Json::array();
    for (const auto& c : (*t)["claimers"])
      if (c.at("uid") != uid) kept.push_back(c);
    (*t)["claimers"] = kept;
    return json(200, {{"ok", true}});
  };
  on(fake, kUnclaim, [s, dropClaims](const Request& r) { return dropClaims(idParam(r, "id"), s->me); });
  on(fake, kKickClaim, [dropClaims](const Request& r) { return dropClaims(idParam(r, "id"), idParam(r, "uid")); });
  on(fake, kPublicTask, [s](const Request& r) {
    if (!s->task(idParam(r, "id"))) return fake::detail(404, "Tugas tidak ditemukan");
    return json(200, {{"group_id", s->groupId}});
  });
}

// Draws from the same counter as the routes, so seeded tasks and tasks added by requests never
// share an id.
std::int64_t GroupStore::addTask(int pageStart, int pageEnd) {
  std::int64_t id = s_->nextTask++;
  s_->tasks.push_back(groupTask(id, pageStart, pageEnd));
  return id;
}

Json GroupStore::detail() const { return s_->detail(); }

}  // namespace td::fake::routes
