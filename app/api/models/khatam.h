/*
 * Value types for one closed period: the cycle owns its contributors, so it can be copied or kept
 * without the JSON it came from.
 */
#pragma once
// Closed khatam periods of a group and each reader's share.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/read.h"

namespace td::api {

struct KhatamContributor {
  std::int64_t userId = 0;
  std::string name;
  std::optional<std::string> photoUrl;
  std::optional<std::string> color;
  std::int64_t pages = 0;
  std::int64_t words = 0;
  double percent = 0;
  static KhatamContributor fromJson(const Json& o);
};

struct KhatamCycle {
  std::int64_t cycleNumber = 0;
  // Kept as the service's text and not parsed, so an odd time does not fail the cycle.
  std::optional<std::string> closedAt;
  double percent = 0;
  std::int64_t participantCount = 0;
  bool isKhatam = false;
  std::optional<std::string> topName;
  std::vector<KhatamContributor> summary;
  static KhatamCycle fromJson(const Json& o);
};

}  // namespace td::api
