#pragma once
// The notification inbox and the per-type channel preferences.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/read.h"

namespace td::api {

struct AppNotification {
  // Kept to tell an entry already shown from a new one when a page repeats it.
  std::int64_t id = 0;
  std::string type;
  std::string label;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> url;
  std::optional<DateTime> createdAt;  // local time
  static AppNotification fromJson(const Json& o);
};

struct NotifPage {
  std::vector<AppNotification> items;
  std::optional<std::int64_t> nextBeforeId;
};

struct NotifPref {
  std::string type;
  std::string label;
  bool push = false;
  bool whatsapp = false;
  bool email = false;
  static NotifPref fromJson(const Json& o);
};

}  // namespace td::api
