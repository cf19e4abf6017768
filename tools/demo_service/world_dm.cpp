// Direct messages between every account of the demo world, with the live socket /dm/stream.
//
// The demo account (7) and Aisyah Putri (33, aisyah@tadarima.id / tadarima123, WhatsApp
// 0813-0000-0033) write to each other over three days, pictures included; the demo account also has
// conversations with Siti Aminah (its own message last, not yet read), Ustadz Hamid (a picture,
// unread), Nur Azizah (this week), Pak Hasan (weeks ago), Rahmat Hidayat (over a year ago; he no
// longer takes direct messages, so a send is refused), Yusuf Maulana (blocked by the demo account)
// and Dewi Lestari (who blocked the demo account: a send is refused).
//
// Ustadz Hamid answers every message: he reads it (a "read" event), replies, sends one more message
// by mistake and deletes it a few seconds later (a "deleted" event). The service's own API has no
// way for a user to delete a message, so this is how the demo shows a deletion.
//
// Every message, read mark and deletion is pushed at once to the sockets of both ends; a socket
// names its user by the login token of its first frame. Reading a conversation's messages marks
// the peer's messages read. World::data["dm_step_ms"] sets Hamid's pace (1000 ms).
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fake_service/routes/routes.h"
#include "world.h"
#include "world_accounts.h"
#include "world_social.h"

using td::fake::Json;
using td::fake::Request;

namespace {

using demo::body;
using demo::ok;
using demo::signedOut;

namespace routes = td::fake::routes;

// User 7 must stay the id that world_account.cpp gives the demo account and that its starting
// session names; with another value the seeded conversations would belong to a user nobody signs
// in as.
constexpr std::int64_t kMe = 7;
// Newly registered accounts are numbered from 100, so none of them can take one of these ids and
// inherit its seeded conversations.
constexpr std::int64_t kSiti = 11, kHamid = 13, kRahmat = 15, kNur = 16, kYusuf = 17, kDewi = 18, kHasan = 19;
constexpr std::int64_t kFajar = 12;
constexpr std::size_t kMaxBodyChars = 2000;
constexpr std::size_t kMaxPerConversation = 500;  // older messages are dropped
// 10 × 1,048,576 = 10,485,760 bytes, and a picture of exactly that size still passes. Together
// with kUploadsKept this bounds the memory held by uploads: 200 pictures of at most 10 MiB come to
// 2,000 MiB.
constexpr std::size_t kMaxUpload = std::size_t(10) << 20;
constexpr std::size_t kUploadsKept = 200;
constexpr const char* kStream = "/dm/stream";

// Counts code points, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are skipped,
// so 👍 (F0 9F 91 8D) counts as 1. The limit on a message's text is thus the same for emoji and for
// plain letters.
std::size_t chars(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// rfind with position 0 looks only at the start of the text, so this is a prefix test. It is
// case-sensitive, and an empty text fails it.
bool webAddress(const std::string& url) {
  return url.size() <= 2048 && (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0);
}

// An aggregate that callers fill by position, as in {0, from, to, body}, so a field inserted
// before image would shift their values. The id 0 is a placeholder until Dms::store numbers the
// message, and `at` stays 0 until send or seed sets it.
struct Message {
  std::int64_t id, from, to;
  std::string body;
  std::optional<std::string> image, thumb;
  std::optional<std::int64_t> w, h;
  std::time_t at;
  std::optional<std::time_t> readAt;
};

// Holds all conversations in one list; unread counts, conversation lists and read marks are worked
// out from it on demand, so a deleted or dropped message needs no counter put right. The members
// are used without a lock, so route handlers, socket callbacks and timers have to run on one
// thread.
struct Dms : std::enable_shared_from_this<Dms> {
  td::fake::FakeService* fake = nullptr;
  std::string base;
  std::shared_ptr<demo::Inboxes> inboxes;
  int stepMs = 1000;
  std::int64_t nextId = 1;                                 // from the run's base (World::idBase)
  std::vector<Message> messages;                           // in sending order
  std::set<std::pair<std::int64_t, std::int64_t>> blocks;  // (who blocked, whom)
  std::set<std::int64_t> refusing;                         // users without an account who take no messages
  std::map<int, std::int64_t> sockets;                     // connection id -> its user
  struct Upload {
    std::string bytes, type;
  };
  std::map<std::string, Upload> uploads;  // by file name; the newest kUploadsKept
  // File names in upload order. The map sorts by name, where "-10" comes before "-2", so it cannot
  // tell which upload is the oldest.
  std::deque<std::string> uploadOrder;
  std::int64_t uploadCount = 0;
  std::string run;  // the run's stamp: a picture's address names one upload of one run
  // Counts text answers over all users, so two people writing to him in turn move through the same
  // cycle of replies.
  std::size_t hamidReplies = 0;

  Json json(const Message& m) const {
    // Name and photo are looked up each time the message is sent out and are not stored with it.
    const auto sender = demo::someone(m.from);
    Json j = {{"id", m.id},
              {"sender_id", m.from},
              {"recipient_id", m.to},
              {"body", m.body},
              {"image_url", m.image ? Json(*m.image) : Json()},
              {"thumb_url", m.thumb ? Json(*m.thumb) : Json()}};
    // Unknown measures are left out of the answer altogether, whereas a missing picture address or
    // read time is sent as null.
    if (m.w) j["image_w"] = *m.w;
    if (m.h) j["image_h"] = *m.h;
    j["created_at"] = demo::isoTime(m.at);
    j["read_at"] = m.readAt ? Json(demo::isoTime(*m.readAt)) : Json();
    j["sender_name"] = sender ? sender->name : "";
    j["sender_photo"] = sender && sender->photoUrl ? Json(*sender->photoUrl) : Json();
    return j;
  }

  static bool between(const Message& m, std::int64_t a, std::int64_t b) {
    return (m.from == a && m.to == b) || (m.from == b && m.to == a);
  }

  // Reaches every open socket of the user, so several windows stay in step. A connection that has
  // not yet given its token has no entry in `sockets` and gets nothing.
  void push(std::int64_t user, const Json& event) {
    for (const auto& c : fake->wsConnections(kStream)) {
      auto it = sockets.find(c->id());
      if (it != sockets.end() && it->second == user && c->isOpen()) c->sendJson(event);
    }
  }
  void pushBoth(const Message& m, const Json& event) {
    push(m.from, event);
    // A message to oneself would otherwise be announced twice on the same sockets.
    if (m.to != m.from) push(m.to, event);
  }

  // An account's own setting decides when there is one; `refusing` counts only for people without
  // an entry in demoAccounts(). Putting a user who has an account into `refusing` therefore has no
  // effect.
  bool allowsDm(std::int64_t user) const {
    auto& accounts = demo::demoAccounts();
    if (auto it = accounts.find(user); it != accounts.end()) return it->second.allowDm;
    return !refusing.count(user);
  }

  // Why `from` cannot write to `to`, or nothing.
  std::optional<td::fake::Response> refusal(std::int64_t from, std::int64_t to) const {
    // The first reason that applies is the one given. When both people have blocked each other,
    // the sender hears of their own block, which is the one they can lift.
    if (from == to) return td::fake::detail(422, "Tidak dapat mengirim pesan ke diri sendiri");
    if (!demo::someone(to)) return td::fake::detail(404, "Pengguna tidak ditemukan");
    // Pairs have a direction, but both are tested, so one block stops messages both ways: with {7,
    // 17} stored, 7 writing to 17 is caught here and 17 writing to 7 by the next check.
    if (blocks.count({from, to}))
      return td::fake::detail(403, "Kamu memblokir pengguna ini. Buka blokir untuk mengirim pesan.");
    if (blocks.count({to, from})) return td::fake::detail(403, "Pesan tidak dapat dikirim: pengguna ini memblokirmu.");
    if (!allowsDm(to)) return td::fake::detail(403, "Pengguna ini tidak menerima pesan langsung.");
    return std::nullopt;
  }

  // Numbers the message and appends it, which keeps `messages` in sending order as long as callers
  // add in time order. The returned reference holds only until the list next changes, because a
  // later store or remove can move the elements.
  Message& store(Message m) {
    m.id = nextId++;
    std::size_t inConversation = 0;
    for (const auto& old : messages) inConversation += between(old, m.from, m.to);
    // One message is added per call, so dropping one is enough: a conversation of 500 loses its
    // first and is back at 500. The first match is the oldest because of the sending order. No
    // "deleted" event goes out for it.
    if (inConversation >= kMaxPerConversation) {
      auto oldest = std::find_if(messages.begin(), messages.end(),
                                 [&](const Message& old) { return between(old, m.from, m.to); });
      messages.erase(oldest);
    }
    messages.push_back(std::move(m));
    return messages.back();
  }

  // Stores a message sent now and tells both ends and, with `notify`, the recipient's inbox.
  const Message& send(Message m, bool notify = true) {
    // Overwrites whatever time the caller set; seeded messages from the past go through store
    // directly for that reason.
    m.at = std::time(nullptr);
    const Message& stored = store(std::move(m));
    // Comes after store, since the event must carry the final id.
    pushBoth(stored, {{"type", "message"}, {"message", json(stored)}});
    if (inboxes && notify) {
      const auto sender = demo::someone(stored.from);
      inboxes->add(stored.to, {{"type", "dm"},
                               {"label", "Pesan"},
                               {"title", "Pesan baru dari " + (sender ? sender->name : std::string("pengguna"))},
                               {"body", stored.body.empty() ? "📷 Foto" : stored.body},
                               {"created_at", demo::isoTime(stored.at)}});
    }
    return stored;
  }

  // Marks what `peer` sent to `reader` read; tells both ends when anything changed.
  void markRead(std::int64_t reader, std::int64_t peer) {
    bool changed = false;
    const std::time_t now = std::time(nullptr);
    for (auto& m : messages)
      if (m.from == peer && m.to == reader && !m.readAt) {
        m.readAt = now;
        changed = true;
      }
    // Only a real change is announced. Asking for a conversation's messages also ends up here, so
    // a client that reloads on a "read" event would otherwise set off the next event with each
    // reload.
    if (!changed) return;
    push(reader, {{"type", "read"}});
    if (peer != reader) push(peer, {{"type", "read"}});
  }

  void remove(std::int64_t id) {
    auto it = std::find_if(messages.begin(), messages.end(), [&](const Message& m) { return m.id == id; });
    if (it == messages.end()) return;
    // A copy, because erase invalidates the iterator and pushBoth still needs both user ids to
    // find the sockets.
    const Message gone = *it;
    messages.erase(it);
    pushBoth(gone, {{"type", "deleted"}, {"id", id}});
  }

  // One pass finds each peer's latest message and unread count. Later messages overwrite earlier
  // ones in `last`, which relies on the sending order, and the pointers stay valid because nothing
  // changes `messages` before the answer is built.
  Json conversations(std::int64_t user) const {
    std::map<std::int64_t, const Message*> last;
    std::map<std::int64_t, std::int64_t> unread;
    for (const auto& m : messages) {
      if (m.from != user && m.to != user) continue;
      const std::int64_t peer = m.from == user ? m.to : m.from;
      last[peer] = &m;
      if (m.to == user && m.from == peer && !m.readAt) ++unread[peer];
    }
    std::vector<std::pair<std::int64_t, const Message*>> order(last.begin(), last.end());
    // Newest conversation first. Times are whole seconds, so the id settles the order between
    // messages of the same second.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
      return std::pair(a.second->at, a.second->id) > std::pair(b.second->at, b.second->id);
    });
    Json list = Json::array();
    for (const auto& [peer, m] : order) {
      const auto who = demo::someone(peer);
      list.push_back({{"peer_id", peer},
                      {"peer_name", who ? who->name : ""},
                      {"peer_photo", who && who->photoUrl ? Json(*who->photoUrl) : Json()},
                      {"last_id", m->id},
                      {"last_body", m->body},
                      {"last_image", m->image ? Json(*m->image) : Json()},
                      {"last_sender", m->from},
                      {"last_at", demo::isoTime(m->at)},
                      {"unread", unread[peer]}});
    }
    return {{"conversations", list}};
  }

  // Runs `fn` after `ms` on the main loop, unless the world is gone by then.
  void later(int ms, std::function<void(Dms&)> fn) {
    struct Call {
      // Weak, so that a waiting timer does not keep the object alive. Obtaining it through
      // weak_from_this needs a Dms that a shared_ptr owns, as the one made by make_shared below
      // is.
      std::weak_ptr<Dms> dms;
      std::function<void(Dms&)> fn;
    };
    // Negative delays are raised to 0, since -1 cast to guint would mean 4,294,967,295 ms, about
    // 49 days. GLib runs the last function when the source is removed, fired or not, so that is
    // the one place where the Call is deleted.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max(ms, 0)),
        +[](gpointer p) {
          auto* call = static_cast<Call*>(p);
          // The locked pointer keeps the object alive until fn returns.
          if (auto d = call->dms.lock()) call->fn(*d);
          return G_SOURCE_REMOVE;
        },
        new Call{weak_from_this(), std::move(fn)}, +[](gpointer p) { delete static_cast<Call*>(p); });
  }

  // Ustadz Hamid's answer to a message from `user`.
  void hamidAnswers(std::int64_t user, bool picture) {
    static const char* const kReplies[] = {
        "Wa'alaikumussalam warahmatullah. Semoga istiqamah tilawahnya.",
        "Baik, nanti saya cek setoran bacaannya ba'da Isya.",
        "MasyaAllah, terus semangat. Jangan lupa perhatikan panjang mad-nya.",
    };
    // Pictures leave the counter alone; texts take replies 0, 1, 2 and then 0 again. The 3 must
    // match the number of entries in kReplies.
    const std::string reply = picture ? "Gambarnya sudah saya terima, jazakallahu khairan."
                                      : kReplies[hamidReplies++ % 3];
    // Marks everything the user has sent him by then. Of two messages sent within one step, the
    // first timer marks both and the second finds nothing to change and sends no event.
    later(stepMs, [user](Dms& d) { d.markRead(kHamid, user); });
    // refusal is asked when the timer fires and not when it is set, because the user may block him
    // or turn direct messages off in between.
    later(2 * stepMs, [user, reply](Dms& d) {
      if (!d.refusal(kHamid, user)) d.send({0, kHamid, user, reply});
    });
    later(3 * stepMs, [user](Dms& d) {
      if (d.refusal(kHamid, user)) return;
      // Sent without an inbox entry, which would outlive the deleted message. Only the id is kept,
      // as the reference would not last until the removal. At 1000 ms a step the message appears
      // after 3 seconds and goes after 7; if it has already left the list by then, remove does
      // nothing.
      const std::int64_t mistaken = d.send({0, kHamid, user, "Afwan, pesan ini salah kirim. Saya hapus ya."}, false).id;
      d.later(4 * d.stepMs, [mistaken](Dms& again) { again.remove(mistaken); });
    });
  }

  // Fills the history through store, so opening the service raises no events and no inbox entries.
  // All times count back from `now`, which keeps the conversations equally old on every run.
  void seed(std::time_t now) {
    const std::time_t minute = 60, hour = 3600, day = 86400;
    struct Seed {
      std::int64_t from, to;
      std::time_t ago;
      const char* body;
      int photo;  // < 0: none
      bool read;
    };
    // A smaller `ago` is later: 400 * day - 2 * hour answers the row before it two hours
    // afterwards. Rows need not be in time order, since they are sorted below.
    const Seed seeds[] = {
        {kRahmat, kMe, 400 * day, "Assalamu'alaikum, boleh minta jadwal halaqah?", -1, true},
        {kMe, kRahmat, 400 * day - 2 * hour, "Wa'alaikumussalam. Ba'da Subuh tiap Ahad, Pak.", -1, true},
        {kHasan, kMe, 23 * day, "Terima kasih sudah bergabung di Tadarus Keluarga.", -1, true},
        {kMe, kHasan, 23 * day - hour, "Sama-sama, Pak Hasan. Senang bisa ikut.", -1, true},
        {kDewi, kMe, 12 * day, "Halaman 2 sudah aku selesaikan ya.", -1, true},
        {kMe, kDewi, 12 * day - 30 * minute, "Alhamdulillah, terima kasih Mbak Dewi.", -1, true},
        {kYusuf, kMe, 8 * day, "Ada info lomba tartil di masjid sebelah, minat?", -1, true},
        {kNur, kMe, 5 * day, "Kak, target khatam Ramadan kita berapa juz sehari?", -1, true},
        {kMe, kNur, 5 * day - 20 * minute, "Satu juz sehari insyaAllah, dibagi tiga waktu.", -1, true},
        {kNur, kMe, 5 * day - 25 * minute, "Siap, Kak!", -1, true},
        {demo::kAisyah, kMe, 3 * day, "Assalamu'alaikum, Kak. Aku Aisyah dari Halaqah Subuh.", -1, true},
        {kMe, demo::kAisyah, 3 * day - 10 * minute, "Wa'alaikumussalam, Aisyah. Senang kenal.", -1, true},
        {demo::kAisyah, kMe, 3 * day - 12 * minute, "Kakak sudah baca juz 1 minggu ini?", -1, true},
        {kMe, demo::kAisyah, 3 * day - 15 * minute, "Sudah sampai halaman 12, insyaAllah selesai Jumat.", -1, true},
        {kHamid, kMe, 2 * day, "", 3, false},
        {demo::kAisyah, kMe, day + 2 * hour, "Ini catatan tajwidku kemarin", 2, true},
        {kMe, demo::kAisyah, day + hour, "MasyaAllah rapi sekali 👍", -1, true},
        {kMe, demo::kAisyah, day + hour - minute, "", 0, true},
        {kSiti, kMe, 6 * hour, "Semangat tadarusnya, halaman 1 tinggal sedikit lagi.", -1, true},
        {kMe, kSiti, 30 * minute, "Terima kasih sudah membantu halaman 1, Bu.", -1, false},
        {demo::kAisyah, kMe, 2 * hour, "Nanti ba'da Subuh kita setor bacaan ya", -1, false},
        {demo::kAisyah, kMe, 2 * hour - minute, "Jangan lupa bagian Al-Baqarah 1–5", -1, false},
        // Aisyah's own conversations.
        {kSiti, demo::kAisyah, 4 * day, "Aisyah, jadi ikut halaqah Ahad ini?", -1, true},
        {demo::kAisyah, kSiti, 4 * day - hour, "InsyaAllah ikut, Bu.", -1, true},
        {kFajar, demo::kAisyah, 20 * hour, "Boleh pinjam catatan tajwidnya?", -1, false},
    };
    std::vector<Message> list;
    for (const auto& s : seeds) {
      Message m{0, s.from, s.to, s.body};
      if (s.photo >= 0) {
        m.image = demo::photoUrl(base, s.photo);
        m.thumb = demo::photoUrl(base, s.photo, true);
        m.w = 640;
        m.h = 480;
      }
      m.at = now - s.ago;
      // Read five minutes after sending, so a row marked read must be at least that old, or its
      // read time would lie in the future.
      if (s.read) m.readAt = m.at + 5 * minute;
      list.push_back(std::move(m));
    }
    // Oldest first; the seeds' own order between messages of the same second.
    for (std::size_t i = 0; i < list.size(); ++i) list[i].id = static_cast<std::int64_t>(i);
    // std::sort does not keep equal elements in order, which is why the row number stands in as
    // the id here. store then replaces it with a real one.
    std::sort(list.begin(), list.end(),
              [](const Message& a, const Message& b) { return std::pair(a.at, a.id) < std::pair(b.at, b.id); });
    for (auto& m : list) store(std::move(m));
    // Each pair is (who blocked, whom): the demo account blocked one person, and another blocked
    // it.
    blocks = {{kMe, kYusuf}, {kDewi, kMe}};
    refusing = {kRahmat};
  }
};

}  // namespace

DEMO_WORLD_PART(dm, 60) {
  auto& fake = world.fake;
  auto d = std::make_shared<Dms>();
  d->run = world.run;
  d->nextId = world.idBase;
  // Read once here, so the service must already be listening under its final address; picture
  // addresses are built on it.
  d->fake = &fake;
  d->base = fake.baseUrl();
  d->inboxes = world.shared<demo::Inboxes>();
  // Read once as well: a part that wants another pace has to set it in World::data before this one
  // installs.
  d->stepMs = world.data.value("dm_step_ms", 1000);
  // Must follow the lines that set nextId and base, because the seeded messages take their ids and
  // picture addresses from them.
  d->seed(std::time(nullptr));
  world.own<std::shared_ptr<Dms>>(d);

  routes::on(fake, routes::kDmConversations, [d](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    return td::fake::json(200, d->conversations(*user));
  });
  routes::on(fake, routes::kDmMessages, [d](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    const std::int64_t peer = demo::idOf(r, "peer");
    if (!demo::someone(peer)) return td::fake::detail(404, "Pengguna tidak ditemukan");
    // Opening a conversation reads it: its unread count clears.
    d->markRead(*user, peer);
    // Built after the messages were marked read, so the answer already carries the new read times.
    Json list = Json::array();
    for (const auto& m : d->messages)
      if (Dms::between(m, *user, peer)) list.push_back(d->json(m));
    return td::fake::json(200, {{"messages", list}});
  });
  routes::on(fake, routes::kDmSend, [d](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    const std::int64_t peer = demo::idOf(r, "peer");
    if (auto refused = d->refusal(*user, peer)) return *refused;
    const Json b = body(r);
    Message m{0, *user, peer};
    // The type is checked first because value() throws when the key holds something other than a
    // text. An explicit null is refused too.
    if (b.contains("body") && !b["body"].is_string()) return td::fake::detail(422, "body harus teks");
    m.body = b.value("body", "");
    for (const char* key : {"image_url", "thumb_url"}) {
      if (!b.contains(key) || b[key].is_null()) continue;
      if (!b[key].is_string() || !webAddress(b[key].get<std::string>()))
        return td::fake::detail(422, "Alamat gambar tidak valid");
      (key == std::string("image_url") ? m.image : m.thumb) = b[key].get<std::string>();
    }
    for (const char* key : {"image_w", "image_h"}) {
      if (!b.contains(key) || b[key].is_null()) continue;
      if (!b[key].is_number_integer() || b[key].get<std::int64_t>() <= 0 || b[key].get<std::int64_t>() > 100000)
        return td::fake::detail(422, "Ukuran gambar tidak valid");
      (key == std::string("image_w") ? m.w : m.h) = b[key].get<std::int64_t>();
    }
    // Checked after the loop, when both addresses have been read, so the order of keys in the
    // request does not matter.
    if (m.thumb && !m.image) return td::fake::detail(422, "thumb_url tanpa image_url");
    // A text of only spaces or line breaks counts as empty, but a picture may go without any text.
    if (m.body.find_first_not_of(" \t\r\n") == std::string::npos && !m.image)
      return td::fake::detail(422, "Pesan kosong");
    if (chars(m.body) > kMaxBodyChars) return td::fake::detail(422, "Pesan maksimal 2.000 karakter");
    // Noted before the move below empties m.
    const bool picture = m.image.has_value();
    // The stored message is turned into JSON at once, while the reference from send still holds.
    const Json sent = d->json(d->send(std::move(m)));
    if (peer == kHamid) d->hamidAnswers(*user, picture);
    return td::fake::json(200, sent);
  });
  routes::on(fake, routes::kDmRead, [d](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    // A peer that is not a number becomes -1, which matches no message, so the answer is still ok.
    d->markRead(*user, demo::idOf(r, "peer"));
    return ok();
  });

  routes::on(fake, routes::kDmAttachment, [d](const Request& r) {
    if (!demo::sessionUser(r)) return signedOut();
    for (const auto& part : r.multipart()) {
      // Other form fields are skipped, and the first part called "file" decides the answer.
      if (part.name != "file") continue;
      if (part.body.empty()) return td::fake::detail(422, "Berkas gambar kosong");
      if (part.body.size() > kMaxUpload) return td::fake::detail(413, "Gambar maksimal 10 MB");
      const auto size = demo::imageSize(part.body);
      if (!size) return td::fake::detail(415, "Hanya gambar PNG, JPEG atau GIF yang dapat dikirim");
      const std::string type = part.contentType.empty() ? "image/jpeg" : part.contentType;
      // The counter only grows, so the address of a dropped picture is not given to a later one;
      // it answers 404 instead.
      const std::string file = d->run + "-" + std::to_string(++d->uploadCount) +
                               (type == "image/png" ? ".png" : ".jpg");
      d->uploads[file] = {part.body, type};
      d->uploadOrder.push_back(file);
      if (d->uploadOrder.size() > kUploadsKept) {
        d->uploads.erase(d->uploadOrder.front());
        d->uploadOrder.pop_front();
      }
      const std::string url = d->base + "/media/dm/" + file;
      return td::fake::json(200, {{"url", url}, {"thumb_url", url}, {"w", size->first}, {"h", size->second}});
    }
    return td::fake::detail(422, "Berkas gambar wajib");
  });
  fake.on("GET", "/media/dm/:file", [d](const Request& r) {
    auto it = d->uploads.find(r.param("file"));
    if (it == d->uploads.end()) return td::fake::detail(404, "Gambar tidak ditemukan");
    return td::fake::conditional(r, td::fake::bytes(200, it->second.bytes, it->second.type));
  });

  routes::on(fake, routes::kDmBlockStatus, [d](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    // Tells only whether the user blocked the peer. A block the other way shows up as a refusal
    // when sending.
    return td::fake::json(200, {{"blocked", d->blocks.count({*user, demo::idOf(r, "peer")}) > 0}});
  });
  routes::on(fake, routes::kDmBlock, [d](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    const std::int64_t peer = demo::idOf(r, "peer");
    if (peer == *user) return td::fake::detail(422, "Tidak dapat memblokir diri sendiri");
    if (!demo::someone(peer)) return td::fake::detail(404, "Pengguna tidak ditemukan");
    // Blocking twice changes nothing, as it is a set. Earlier messages stay in the conversation.
    d->blocks.insert({*user, peer});
    return ok();
  });
  routes::on(fake, routes::kDmUnblock, [d](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    // Lifts only the user's own block; one that the peer set remains and still refuses messages.
    d->blocks.erase({*user, demo::idOf(r, "peer")});
    return ok();
  });
  routes::on(fake, routes::kReport, [](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    const Json b = body(r);
    // contains comes first because [] on a const Json may only be used with a key that is present.
    // Whether the reported user exists is not checked, as the report is only written to the log.
    if (b.value("target_type", "") != "user" || !b.contains("target_id") || !b["target_id"].is_number_integer())
      return td::fake::detail(422, "target_type dan target_id wajib");
    std::fprintf(stderr, "[demo] laporan dari %lld tentang pengguna %lld\n", static_cast<long long>(*user),
                 static_cast<long long>(b["target_id"].get<std::int64_t>()));
    std::fflush(stderr);
    return ok();
  });
  routes::on(fake, routes::kAllowDm, [](const Request& r) {
    auto user = demo::sessionUser(r);
    if (!user) return signedOut();
    const Json b = body(r);
    if (!b.contains("allow") || !b["allow"].is_boolean()) return td::fake::detail(422, "allow harus true atau false");
    auto& accounts = demo::demoAccounts();
    auto it = accounts.find(*user);
    if (it == accounts.end()) return signedOut();
    // Changes the shared account, so allowsDm applies it from the next message on, including the
    // answers already waiting on a timer.
    it->second.allowDm = b["allow"].get<bool>();
    return ok();
  });

  // The socket: the first text frame names the user by its login token; a token the service does
  // not know closes the connection.
  fake.onWebSocket(kStream,
                   {.onFrame =
                        [d](td::fake::WsConnection& c, const td::fake::WsFrame& f) {
                          // Once a connection has its user, further frames are ignored, so it
                          // cannot switch to another user.
                          if (d->sockets.count(c.id())) return;
                          // With exceptions off, broken JSON gives a value that is no object, and
                          // the connection is closed like one with an unknown token.
                          const Json hello = Json::parse(f.data, nullptr, false);
                          std::optional<std::int64_t> user;
                          if (!f.binary && hello.is_object() && hello.contains("token") && hello["token"].is_string())
                            user = demo::userOfToken(hello["token"].get<std::string>());
                          if (!user) {
                            // 1008 is the WebSocket status for a policy violation.
                            c.close(1008, "token");
                            return;
                          }
                          // From here on push finds this connection; onClosed takes the entry out
                          // again, and does nothing for one that was turned away.
                          d->sockets[c.id()] = *user;
                        },
                    .onClosed = [d](td::fake::WsConnection& c) { d->sockets.erase(c.id()); }});
}
