/*
 * Holds the personal reading state as values, with NgajiSendiri owning its target, today's portion
 * and history. The initialisers repeat the defaults of the fromJson readers, so a default-built
 * value and an answer lacking optional keys agree; change both together.
 */
#pragma once
// Personal reading ("Ngaji Sendiri"): state, target, today's portion, history and reminder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/read.h"

namespace td::api {

struct NgajiTarget {
  std::string kind = "none";
  std::optional<DateTime> endDate;
  std::optional<std::int64_t> pagesPerDay;
  std::optional<std::string> label;
  // Any kind but "none" counts as active, one this code does not know included.
  bool aktif() const { return kind != "none"; }
  static NgajiTarget fromJson(const Json& o);
};

struct NgajiToday {
  std::optional<std::int64_t> targetToday;
  std::int64_t doneToday = 0;
  std::string status = "bebas";
  std::optional<std::string> message;
  // Stays the service's text, unlike NgajiTarget::endDate, which is parsed.
  std::optional<std::string> estimatedEnd;
  static NgajiToday fromJson(const Json& o);
};

struct NgajiKhatam {
  std::int64_t n = 0;
  // Local time: fromJson converts it.
  DateTime finishedAt;
  std::int64_t hari = 1;
  static NgajiKhatam fromJson(const Json& o);
};

struct NgajiSendiri {
  std::int64_t cycleNumber = 0;
  DateTime startedAt;
  std::int64_t pagesDone = 0;
  std::int64_t totalPages = 604;
  double persen = 0;
  std::int64_t juzDone = 0;
  std::int64_t lastPage = 1;
  std::optional<std::string> positionLabel;
  NgajiTarget target;
  NgajiToday today;
  std::int64_t khatamSelesai = 0;
  std::vector<NgajiKhatam> riwayat;
  std::optional<std::int64_t> baruKhatam;
  static NgajiSendiri fromJson(const Json& o);
};

struct NgajiReminder {
  bool enabled = false;
  // The reminder times as HH:MM, in order.
  std::vector<std::string> slots;
  static NgajiReminder fromJson(const Json& o);
};

}  // namespace td::api
