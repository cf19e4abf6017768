#pragma once
// One share card and the texts it is built from.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/date_time.h"
#include "api/models/reading.h"

namespace td {

struct ShareCardData {
  std::string value;  // the big number
  std::string unit;
  std::vector<std::pair<std::string, std::string>> stats;  // label, value, in order
  std::int64_t level = 1;                                  // picks the level emblem
  // A line shown beside the card, never drawn on it (the reading kept on this device to be sent).
  std::optional<std::string> note;

  // The card of one reading session.
  static ShareCardData session(std::chrono::milliseconds duration, std::int64_t pages, std::int64_t words,
                               const api::MyStats& stats);
  // The card of the user's running totals.
  static ShareCardData profile(const api::MyStats& stats);
  bool operator==(const ShareCardData&) const = default;
};

// "Senin, 7 Mar 2026" from the date's own calendar fields.
std::string fmtTanggalId(const api::DateTime& date);
// "45 dtk", "12 mnt", "2 jam", "1 jam 5 mnt".
std::string fmtDurasi(std::chrono::milliseconds duration);

}  // namespace td
