/*
 * Keeps one conversation current from three sources: the REST load, the socket's events and the
 * answers to the user's own sends. Single new messages go through append(), which drops repeated
 * ids, while load() merges its answer with what changed during the wait. Changes to the list also
 * lower firstChanged_, from which the view learns where to build again. Each coroutine that
 * touches members after an await takes a weak liveness token first and checks it on resuming,
 * because the screen may be gone by then.
 */
#include "social/chat_state.h"

#include <glib.h>

#include <cstdio>

#include "core/attempt.h"
#include "core/errors.h"
#include "core/log.h"
#include "ui/calendar_date.h"

namespace td {

namespace {

// The two extra code points, the byte order mark and the zero width space, are format characters
// that g_unichar_isspace does not count, yet they would make a blank-looking message pass as text.
bool space(gunichar c) { return g_unichar_isspace(c) || c == 0xFEFF || c == 0x200B; }

// Without white space (any Unicode space) at either end.
std::string trimmed(const std::string& text) {
  // The stepping functions below need valid UTF-8, so broken text goes back untrimmed. A text with
  // a NUL byte inside also fails this check.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && space(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  // begin already stands on the first character to keep, or at the end when all was space. The
  // loop then does not run and the result is empty.
  while (end > begin) {
    const char* last = g_utf8_find_prev_char(begin, end);
    if (!last || !space(g_utf8_get_char(last))) break;
    end = last;
  }
  return std::string(begin, end);
}

}  // namespace

std::string hm(const api::DateTime& time) {
  const api::DateTime local = time.toLocal();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d", local.hour(), local.minute());
  return buf;
}

bool sameDay(const api::DateTime& a, const api::DateTime& b) {
  return ui::CalendarDate::localDayOf(a) == ui::CalendarDate::localDayOf(b);
}

std::string daySeparator(const api::DateTime& time) {
  const ui::CalendarDate day = ui::CalendarDate::localDayOf(time);
  const ui::CalendarDate today = ui::CalendarDate::today();
  // Counts from the message's day to today, so yesterday gives 1 and a later day gives a negative
  // number, which falls under "Hari ini". The test for 1 comes before the year: 31 December seen
  // on 1 January is "Kemarin", without a year.
  const int d = day.daysUntil(today);
  if (d <= 0) return "Hari ini";
  if (d == 1) return "Kemarin";
  std::string text = std::to_string(day.day) + " " + ui::monthName(day.month);
  if (day.year != today.year) text += " " + std::to_string(day.year);
  return text;
}

// The host is kept by reference and must outlive this object.
ChatScreenState::ChatScreenState(Auth auth, std::int64_t peerId, ChatHost& host)
    : auth_(std::move(auth)), peerId_(peerId), host_(host) {}

ChatScreenState::~ChatScreenState() { dispose(); }

void ChatScreenState::start() {
  spawn(load(), "[dm]");
  spawn(loadBlockStatus(), "[dm]");
  socket_ = std::make_unique<DmSocket>(auth_);
  events_ = socket_->events().listen([this, live = live_.weak()](const json::Json& event) {
    if (live) onEvent(event);
  });
}

void ChatScreenState::dispose() {
  // Killed before the rest, so a coroutine or listener that still runs finds the token dead and
  // leaves the members alone. The destructor calls this too, and socket_ is null if start() never
  // ran.
  live_.kill();
  events_.cancel();
  if (socket_) socket_->dispose();
}

std::int64_t ChatScreenState::me() const { return auth_.userId().value_or(-1); }

// Several changes between two calls of takeFirstChanged() collapse to the lowest index: 7, then 4,
// gives 4.
void ChatScreenState::changedFrom(std::size_t index) { firstChanged_ = std::min(firstChanged_, index); }

std::size_t ChatScreenState::takeFirstChanged() {
  // Limited to the size because deletions may have shortened the list. Afterwards the mark equals
  // the size, which means nothing has changed.
  const std::size_t first = std::min(firstChanged_, messages_.size());
  firstChanged_ = messages_.size();
  return first;
}

Task<void> ChatScreenState::loadBlockStatus() {
  auto live = live_.weak();
  std::optional<bool> blocked;
  auto failure = co_await attempt(api::dmBlockStatus(auth_, peerId_), blocked);
  // A failure is silent and leaves blocked_ as it was. `blocked` may only be read after this test.
  if (failure || !live || !host_.shown()) co_return;
  blocked_ = *blocked;
  host_.rebuild();
}

Task<void> ChatScreenState::load() {
  loading_ = true;
  arrived_.clear();
  deleted_.clear();
  auto live = live_.weak();
  std::optional<std::vector<api::DmMessage>> answer;
  auto failure = co_await attempt(api::fetchDmMessages(auth_, peerId_), answer);
  if (!live) co_return;
  // Cleared even when the screen is not shown, so that events stop being recorded for a load that
  // has ended.
  loading_ = false;
  if (!host_.shown()) co_return;
  if (failure) {
    error_ = errorText(failure);
    host_.rebuild();
    co_return;
  }
  // The answer in its order, then what arrived meanwhile and the answer does not hold yet; what
  // was deleted meanwhile stays gone.
  std::vector<api::DmMessage> merged;
  // With an answer of 1, 2, 3, a deletion of 2 and arrivals 3 and 4 meanwhile, the result is 1, 3,
  // 4.
  std::set<std::int64_t> ids;
  for (auto& m : *answer)
    if (!deleted_.count(m.id) && ids.insert(m.id).second) merged.push_back(std::move(m));
  // Only messages recorded in arrived_ are carried over; an older one that the answer lacks
  // disappears.
  for (const auto& m : messages_)
    if (arrived_.count(m.id) && ids.insert(m.id).second) merged.push_back(m);
  messages_ = std::move(merged);
  changedFrom(0);
  host_.rebuild();
  host_.scrollDown();
}

void ChatScreenState::onEvent(const json::Json& event) {
  const json::Json* type = json::find(event, "type");
  if (!type || !type->is_string()) return;
  const std::string kind = type->get<std::string>();
  if (kind == "message") {
    const json::Json* body = json::find(event, "message");
    if (!body || !body->is_object()) return;
    api::DmMessage m;
    try {
      m = api::DmMessage::fromJson(*body);
    } catch (const std::exception& e) {
      logLine("[dm]", std::string("event dropped: ") + e.what());
      return;
    }
    // The peer may be either side, since the user's own messages come through the socket as well.
    // Other conversations' messages stop here.
    if (m.senderId != peerId_ && m.recipientId != peerId_) return;
    // Read before the move below empties `m`.
    const bool fromPeer = m.senderId == peerId_;
    append(std::move(m));
    if (fromPeer) spawn(attempt(api::markDmRead(auth_, peerId_)), "[dm]");
  } else if (kind == "deleted") {
    const json::Json* id = json::find(event, "id");
    if (!id || !id->is_number_integer()) return;
    const auto gone = id->get<std::int64_t>();
    // Recorded even if the message is not in the list yet, as the running load's answer may still
    // contain it.
    if (loading_) deleted_.insert(gone);
    for (std::size_t i = 0; i < messages_.size(); ++i) {
      if (messages_[i].id != gone) continue;
      messages_.erase(messages_.begin() + static_cast<std::ptrdiff_t>(i));
      changedFrom(i);
      if (here()) host_.rebuild();
      return;
    }
  }
}

void ChatScreenState::append(api::DmMessage message) {
  // A sent message can come both as the answer to send() and as a socket event; whichever is
  // second ends here.
  for (const auto& m : messages_)
    if (m.id == message.id) return;
  if (loading_) arrived_.insert(message.id);
  messages_.push_back(std::move(message));
  changedFrom(messages_.size() - 1);
  // The list is already updated, so a hidden screen only skips the drawing.
  if (!here()) return;
  host_.rebuild();
  host_.scrollDown();
}

Task<void> ChatScreenState::submit() {
  // The guard sits here and not in send(), because pickImage() calls send() with sending_ already
  // true.
  if (sending_) co_return;
  auto sent = send();
  co_await sent;
}

Task<void> ChatScreenState::send(api::DmAttachment attachment) {
  const std::string text = trimmed(input_);
  if (text.empty() && !attachment.imageUrl) co_return;
  sending_ = true;
  error_.reset();
  host_.rebuild();
  // Kept untrimmed to compare with the field later: if "halo" was sent and the field now holds
  // "halo apa", " apa" remains. A field edited in another way is left whole.
  const std::string sentInput = input_;
  auto live = live_.weak();
  std::optional<api::DmMessage> sent;
  auto failure = co_await attempt(api::sendDmRest(auth_, peerId_, text, std::move(attachment)), sent);
  if (!live) co_return;
  if (!failure) {
    // What was sent leaves the composer; anything typed after it stays.
    input_ = input_.starts_with(sentInput) ? input_.substr(sentInput.size()) : input_;
    append(std::move(*sent));
  } else if (host_.shown()) {
    error_ = shownText(failure);
  }
  if (!host_.shown()) co_return;
  sending_ = false;
  host_.rebuild();
}

Task<void> ChatScreenState::pickImage() {
  if (sending_) co_return;
  auto live = live_.weak();
  // The outer optional tells whether the call answered, the inner one whether a picture was
  // chosen.
  std::optional<std::optional<ui::PickedImage>> picked;
  auto failure = co_await attempt(host_.pickImage(), picked);
  if (!live || !host_.shown()) co_return;
  if (failure) {
    error_ = shownText(failure);
    host_.rebuild();
    co_return;
  }
  // Tested again because a text may have been submitted while the picker was open.
  if (!*picked || sending_) co_return;
  const ui::PickedImage& image = **picked;
  // Set before the upload, so that submit() does nothing until the picture has gone out too.
  sending_ = true;
  error_.reset();
  host_.rebuild();
  std::optional<api::DmImage> uploaded;
  failure = co_await attempt(api::uploadDmImage(auth_, std::string(image.bytes.begin(), image.bytes.end()), image.name,
                                                image.mimeType.empty() ? "image/jpeg" : image.mimeType),
                             uploaded);
  if (!live || !host_.shown()) co_return;
  if (failure) {
    error_ = shownText(failure);
    sending_ = false;
    host_.rebuild();
    co_return;
  }
  auto sent = send(api::DmAttachment{uploaded->url, uploaded->thumbUrl, uploaded->w, uploaded->h});
  co_await sent;
}

Task<void> ChatScreenState::toggleBlock() {
  auto live = live_.weak();
  // The wanted state is fixed before the wait, and blocked_ takes it only on success.
  const bool block = !blocked_;
  auto failure = co_await attempt(api::dmBlock(auth_, peerId_, block));
  if (!live || !host_.shown()) co_return;
  if (failure)
    error_ = errorText(failure);
  else
    blocked_ = block;
  host_.rebuild();
}

Task<void> ChatScreenState::report() {
  auto live = live_.weak();
  auto failure = co_await attempt(api::dmReport(auth_, peerId_));
  if (!live || !host_.shown()) co_return;
  if (failure) {
    error_ = errorText(failure);
    host_.rebuild();
    co_return;
  }
  host_.showMessage("Laporan terkirim ke admin.");
}

}  // namespace td
