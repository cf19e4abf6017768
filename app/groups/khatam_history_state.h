#pragma once
// The history of a group's closed khatam periods, without widgets: one request when the screen
// starts (a failure counts as no periods), the texts and colours of a period card, the readers
// ranked for the reader sheet, and the pages the screen opens.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/khatam.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/screen_host.h"
#include "ui/theme.h"

namespace td {

class KhatamHistoryHost : public ui::ScreenHost {
public:
  // The reader sheet of a period, its readers ranked; ends when it closes.
  virtual Task<void> showCycleSheet(api::KhatamCycle cycle, std::vector<api::KhatamContributor> ranked) = 0;
  // A reader's public profile, above the sheet.
  virtual Task<void> openProfile(std::int64_t userId) = 0;
};

// Amber for anything but "#" and six hexadecimal digits.
Color readerColor(const std::optional<std::string>& text);
// "d Mon yyyy" of the local day a "closed_at" falls on; "" when missing or unreadable.
std::string historyDate(const std::optional<std::string>& closedAt);
// A copy ranked by words, most first (ties keep the order received).
std::vector<api::KhatamContributor> rankedReaders(const std::vector<api::KhatamContributor>& readers);
// The value to the nearest whole number, as text.
std::string wholePercent(double percent);

class KhatamHistoryScreenState {
public:
  KhatamHistoryScreenState(Auth auth, std::int64_t groupId, std::int64_t khatamCount, KhatamHistoryHost& host);

  // The one request.
  void start();
  bool loading() const { return loading_; }
  const std::vector<api::KhatamCycle>& cycles() const { return cycles_; }
  std::int64_t groupId() const { return groupId_; }
  std::int64_t khatamCount() const { return khatamCount_; }
  // "Grup ini sudah khatam <n> kali" when the count is above 0.
  std::optional<std::string> khatamBanner() const;

  // The user's stored id (read each time).
  std::optional<std::int64_t> myId() const { return auth_.userId(); }
  bool isMe(const api::KhatamContributor& reader) const;
  // The close date and "<n> pembaca", joined by " · ".
  static std::string cardLine(const api::KhatamCycle& cycle);
  // "Kamu berkontribusi <p>%" for the first reader that is the user.
  std::optional<std::string> myContribution(const api::KhatamCycle& cycle) const;
  static std::string sheetTitle(const api::KhatamCycle& cycle);
  // What a screen reader reads for a card: the sheet's title, the card's line, the top reader, the
  // status and the user's share, in the card's order.
  static std::string cardName(const api::KhatamCycle& cycle, const std::optional<std::string>& myShare);

  // Nothing for a period without readers.
  Task<void> openCycle(std::size_t index);
  Task<void> openProfile(std::int64_t userId);

private:
  Task<void> load();

  Auth auth_;
  std::int64_t groupId_;
  std::int64_t khatamCount_;
  KhatamHistoryHost& host_;
  bool loading_ = false;
  std::vector<api::KhatamCycle> cycles_;
  LiveToken live_;
};

}  // namespace td
