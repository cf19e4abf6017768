#pragma once
// The notification settings' logic, without widgets: the types with their three channel switches as
// the service lists them, and saving each flip at once. The view (notification_settings_screen.h)
// draws one card per type.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/models/notifications.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/screen_host.h"

namespace td {

// The channels of every card, in order: the key sent to the service and the label shown.
struct NotifChannel {
  const char* key;
  const char* label;
};
inline constexpr NotifChannel kNotifChannels[] = {{"push", "Push"}, {"whatsapp", "WhatsApp"}, {"email", "Email"}};

// The entry with the channel's switch at `value`, the rest unchanged.
api::NotifPref withChannel(const api::NotifPref& pref, const std::string& channel, bool value);
// The channel's switch of the entry (false for an unknown channel).
bool channelOn(const api::NotifPref& pref, const std::string& channel);

class NotificationSettingsScreenState {
public:
  NotificationSettingsScreenState(Auth auth, ui::ScreenHost& host);
  ~NotificationSettingsScreenState();
  NotificationSettingsScreenState(const NotificationSettingsScreenState&) = delete;
  NotificationSettingsScreenState& operator=(const NotificationSettingsScreenState&) = delete;

  void start() { spawn(load(), "[notif]"); }
  void dispose() { live_.kill(); }

  Task<void> load();
  // Shows the switch at `value` at once and saves it. A failed save puts back only that switch, at
  // the value the service last accepted for it, unless a later flip of it is under way, and shows
  // "Gagal menyimpan: <error>".
  Task<void> toggle(std::string type, std::string channel, bool value);

  // Absent until the first successful read.
  const std::optional<std::vector<api::NotifPref>>& prefs() const { return prefs_; }
  bool loading() const { return loading_; }
  // The read's failure, "Exception: " removed.
  const std::optional<std::string>& error() const { return error_; }

private:
  using Key = std::pair<std::string, std::string>;  // type, channel
  api::NotifPref* find(const std::string& type);

  Auth auth_;
  ui::ScreenHost& host_;
  std::optional<std::vector<api::NotifPref>> prefs_;
  bool loading_ = true;
  std::optional<std::string> error_;
  // Per switch: the value the service last accepted, and the count of flips begun.
  std::map<Key, bool> accepted_;
  std::map<Key, std::uint64_t> flips_;
  LiveToken live_;
};

}  // namespace td
