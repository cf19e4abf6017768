/*
 * Shows a flipped switch at once, before the service has answered, and takes it back if the save
 * fails. A load fills prefs_ and notes the value of each known channel in accepted_. A flip edits
 * the entry in prefs_, raises its count in flips_ and, once saved, updates accepted_, so that a
 * later failure has a value to return to. Until a load has succeeded there are no entries, and
 * flips do nothing.
 */
#include "notifications/notification_settings_state.h"

#include "api/notifications.h"
#include "core/attempt.h"
#include "core/errors.h"

namespace td {

api::NotifPref withChannel(const api::NotifPref& pref, const std::string& channel, bool value) {
  api::NotifPref out = pref;
  if (channel == "push") out.push = value;
  if (channel == "whatsapp") out.whatsapp = value;
  if (channel == "email") out.email = value;
  return out;
}

bool channelOn(const api::NotifPref& pref, const std::string& channel) {
  if (channel == "push") return pref.push;
  if (channel == "whatsapp") return pref.whatsapp;
  if (channel == "email") return pref.email;
  return false;
}

NotificationSettingsScreenState::NotificationSettingsScreenState(Auth auth, ui::ScreenHost& host)
    : auth_(std::move(auth)), host_(host) {}

NotificationSettingsScreenState::~NotificationSettingsScreenState() { dispose(); }

api::NotifPref* NotificationSettingsScreenState::find(const std::string& type) {
  if (!prefs_) return nullptr;
  for (auto& p : *prefs_)
    if (p.type == type) return &p;
  return nullptr;
}

Task<void> NotificationSettingsScreenState::load() {
  loading_ = true;
  error_.reset();
  host_.rebuild();
  auto live = live_.weak();
  std::optional<std::vector<api::NotifPref>> answer;
  auto failure = co_await attempt(api::fetchNotificationPrefs(auth_), answer);
  // The object may be gone after the wait, so the token is tested first: reading host_ needs the
  // object.
  if (!live || !host_.shown()) co_return;
  if (failure) {
    error_ = shownText(failure);
  } else {
    prefs_ = std::move(*answer);
    accepted_.clear();
    for (const auto& p : *prefs_)
      for (const auto& c : kNotifChannels) accepted_[{p.type, c.key}] = channelOn(p, c.key);
  }
  loading_ = false;
  host_.rebuild();
}

Task<void> NotificationSettingsScreenState::toggle(std::string type, std::string channel, bool value) {
  // This points into the vector in prefs_, which a load can replace during the wait, so the entry
  // is looked up again afterwards.
  api::NotifPref* entry = find(type);
  if (!entry) co_return;
  const Key key{type, channel};
  // If flip 1 fails while flip 2 is under way, the count is 2 and the switch keeps flip 2's value.
  const std::uint64_t flip = ++flips_[key];
  *entry = withChannel(*entry, channel, value);
  host_.rebuild();
  auto live = live_.weak();
  auto failure = co_await attempt(api::setNotificationPref(auth_, type, channel, value));
  if (!live) co_return;
  if (!failure) {
    accepted_[key] = value;
    co_return;
  }
  if (!host_.shown()) co_return;
  // Only this switch goes back, and only when no later flip of it has begun.
  if (flips_[key] == flip)
    if (api::NotifPref* now = find(type)) *now = withChannel(*now, channel, accepted_[key]);
  host_.rebuild();
  host_.showMessage("Gagal menyimpan: " + shownText(failure));
}

}  // namespace td
