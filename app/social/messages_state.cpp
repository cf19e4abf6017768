/*
 * Keeps the conversation list, its last error and the privacy setting, and tells the host when to
 * redraw. Socket events carry nothing into the list themselves; a relevant one starts a new
 * load(). After a wait the coroutines check their weak token before touching members, since the
 * state may be gone, and counters let an overtaken load or switch flip be recognised.
 */
#include "social/messages_state.h"

#include <cstdio>

#include "api/dm.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "ui/calendar_date.h"

namespace td {

std::string when(const api::DateTime& time) {
  const api::DateTime local = time.toLocal();
  const int d = ui::CalendarDate::localDayOf(local).daysUntil(ui::CalendarDate::today());
  char buf[32];
  if (d < 1) {
    std::snprintf(buf, sizeof buf, "%02d.%02d", local.hour(), local.minute());
    return buf;
  }
  if (d == 1) return "Kemarin";
  // Seven days back would give today's weekday name again, so the names stop at six.
  if (d <= 6) return ui::weekdayShortName(local.weekday());
  if (local.year() == ui::CalendarDate::today().year) {
    std::snprintf(buf, sizeof buf, "%d/%d", local.day(), local.month());
    return buf;
  }
  // The remainder of a negative year is negative in C++; adding 100 keeps the result in 0 to 99:
  // 2024 gives 24, -1 gives 99.
  std::snprintf(buf, sizeof buf, "%d/%d/%d", local.day(), local.month(), ((local.year() % 100) + 100) % 100);
  return buf;
}

std::string conversationPreview(const api::DmConversation& c) {
  std::string text = c.lastSender == c.peerId ? "" : "Kamu: ";
  if (c.lastImage && c.lastBody.empty()) return text + "\xF0\x9F\x93\xB7 Foto";
  return text + c.lastBody;
}

MessagesScreenState::MessagesScreenState(Auth auth, MessagesHost& host) : auth_(std::move(auth)), host_(host) {}

MessagesScreenState::~MessagesScreenState() { dispose(); }

void MessagesScreenState::start() {
  spawn(load(), "[dm]");
  socket_ = std::make_unique<DmSocket>(auth_);
  events_ = socket_->events().listen([this, live = live_.weak()](const json::Json& event) {
    if (live) onEvent(event);
  });
}

void MessagesScreenState::dispose() {
  // Killed first, so an event or answer arriving during the teardown is dropped.
  live_.kill();
  events_.cancel();
  if (socket_) socket_->dispose();
}

void MessagesScreenState::onEvent(const json::Json& event) {
  const json::Json* type = json::find(event, "type");
  if (!type || !type->is_string()) return;
  const std::string t = type->get<std::string>();
  if (t == "message" || t == "read" || t == "deleted") spawn(load(), "[dm]");
}

Task<void> MessagesScreenState::load() {
  // If a second load starts while the first waits, loads_ is 2 and the first, with mine at 1, is
  // dropped.
  const std::uint64_t mine = ++loads_;
  auto live = live_.weak();
  std::optional<std::vector<api::DmConversation>> answer;
  auto failure = co_await attempt(api::fetchConversations(auth_), answer);
  // An older answer that arrives after a newer load began would bring back what that one replaces.
  if (!live || !host_.shown() || mine != loads_) co_return;
  if (failure) {
    // conversations_ is kept, so a failed reload does not empty the list.
    error_ = errorText(failure);
  } else {
    conversations_ = std::move(*answer);
    error_.reset();
  }
  host_.rebuild();
}

Task<void> MessagesScreenState::openRow(std::size_t index) {
  if (!conversations_ || index >= conversations_->size()) co_return;
  auto live = live_.weak();
  auto shown = host_.openChat((*conversations_)[index]);
  co_await shown;
  if (!live) co_return;
  auto again = load();
  co_await again;
}

Task<void> MessagesScreenState::privacyDialog() {
  auto live = live_.weak();
  std::optional<bool> allow;
  auto failure = co_await attempt(api::fetchAllowDm(auth_), allow);
  // privacy_ is tested after the wait: of two quick clicks, the later answer finds the dialog open
  // and stops.
  if (failure || !live || !host_.shown() || privacy_) co_return;
  acceptedAllow_ = *allow;
  privacy_ = Privacy{*allow, std::nullopt};
  auto shown = host_.showPrivacy();
  co_await shown;
  if (live) privacy_.reset();
}

Task<void> MessagesScreenState::setAllowDm(bool allow) {
  if (!privacy_) co_return;
  const std::uint64_t flip = ++flips_;
  privacy_->allow = allow;
  privacy_->error.reset();
  host_.rebuild();
  auto live = live_.weak();
  auto failure = co_await attempt(api::setAllowDm(auth_, allow));
  if (!live) co_return;
  if (!failure) {
    acceptedAllow_ = allow;
    co_return;
  }
  // With flips 1 (off) and 2 (on) under way, a failure of 1 changes nothing, as flips_ is already
  // 2.
  if (!privacy_ || flip != flips_) co_return;
  privacy_->allow = acceptedAllow_;
  privacy_->error = errorText(failure);
  if (host_.shown()) host_.rebuild();
}

}  // namespace td
