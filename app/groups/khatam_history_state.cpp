/*
 * Loads a group's closed khatam periods once and turns them into the texts, colours and ranking a
 * screen draws. start() spawns load(), which stores the result in cycles_ and asks the host to
 * rebuild; the text methods then work on a period handed to them. openCycle() picks a period by
 * its index in cycles_ and gives the host a ranked copy of its readers. The free functions keep no
 * state and answer unusable input with amber or an empty text, not with an error.
 */
#include "groups/khatam_history_state.h"

#include <algorithm>
#include <cmath>

#include "api/date_time.h"
#include "api/khatam.h"
#include "core/attempt.h"
#include "core/whole_number.h"
#include "ui/calendar_date.h"
#include "ui/short_text.h"

namespace td {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The length is checked before the digits, so "#fff" (4 characters) or a form with alpha (9) gives
// amber. "#1A2b3C" passes and becomes 0xFF1A2B3C, fully opaque.
Color readerColor(const std::optional<std::string>& text) {
  const Color amber = Color{0xFFB4820A};
  if (!text || text->size() != 7 || (*text)[0] != '#') return amber;
  std::uint32_t rgb = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const int d = hexDigit((*text)[i]);
    if (d < 0) return amber;
    rgb = rgb << 4 | static_cast<std::uint32_t>(d);
  }
  return Color{0xFF000000u | rgb};
}

std::string historyDate(const std::optional<std::string>& closedAt) {
  if (!closedAt) return "";
  const auto t = api::DateTime::parseIso(*closedAt);
  if (!t) return "";
  return ui::dayMonthYear(ui::CalendarDate::localDayOf(*t));
}

std::vector<api::KhatamContributor> rankedReaders(const std::vector<api::KhatamContributor>& readers) {
  // Ties keep the order received (std::sort on the positions; stable_sort's buffer is deprecated here).
  std::vector<std::size_t> order(readers.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // The position as second key leaves no two entries equal, so the result does not depend on how
    // std::sort treats ties: word counts 5, 9, 5 give the positions 1, 0, 2.
    return readers[a].words != readers[b].words ? readers[a].words > readers[b].words : a < b;
  });
  std::vector<api::KhatamContributor> ranked;
  ranked.reserve(order.size());
  for (std::size_t i : order) ranked.push_back(readers[i]);
  return ranked;
}

std::string wholePercent(double percent) { return std::to_string(roundedWhole(percent)); }

KhatamHistoryScreenState::KhatamHistoryScreenState(Auth auth, std::int64_t groupId, std::int64_t khatamCount,
                                                   KhatamHistoryHost& host)
    : auth_(std::move(auth)), groupId_(groupId), khatamCount_(khatamCount), host_(host) {}

void KhatamHistoryScreenState::start() {
  loading_ = true;
  spawn(load(), "[khatam]");
}

Task<void> KhatamHistoryScreenState::load() {
  // Taken before the suspension below. Once the request returns, the state may be gone, and this
  // local token is what tells, without touching a member.
  auto weak = live_.weak();
  std::optional<std::vector<api::KhatamCycle>> cycles;
  // A failure shows as a group without closed periods.
  (void)co_await attempt(api::fetchKhatamHistory(auth_, groupId_), cycles);
  if (!weak) co_return;
  loading_ = false;
  cycles_ = cycles ? std::move(*cycles) : std::vector<api::KhatamCycle>{};
  if (host_.shown()) host_.rebuild();
}

std::optional<std::string> KhatamHistoryScreenState::khatamBanner() const {
  if (khatamCount_ <= 0) return std::nullopt;
  return "Grup ini sudah khatam " + std::to_string(khatamCount_) + " kali";
}

bool KhatamHistoryScreenState::isMe(const api::KhatamContributor& reader) const {
  const auto me = myId();
  return me && reader.userId == *me;
}

std::string KhatamHistoryScreenState::cardLine(const api::KhatamCycle& cycle) {
  const std::string readers = std::to_string(cycle.participantCount) + " pembaca";
  const std::string date = historyDate(cycle.closedAt);
  // Without a usable close date the separator goes too: 12 participants give "12 pembaca", not a
  // line that starts with a dot.
  return date.empty() ? readers : date + " \u00B7 " + readers;
}

std::optional<std::string> KhatamHistoryScreenState::myContribution(const api::KhatamCycle& cycle) const {
  for (const auto& r : cycle.summary)
    if (isMe(r)) return "Kamu berkontribusi " + wholePercent(r.percent) + "%";
  return std::nullopt;
}

std::string KhatamHistoryScreenState::sheetTitle(const api::KhatamCycle& cycle) {
  return "Periode #" + std::to_string(cycle.cycleNumber) + " \u00B7 " + wholePercent(cycle.percent) + "%";
}

std::string KhatamHistoryScreenState::cardName(const api::KhatamCycle& cycle,
                                               const std::optional<std::string>& myShare) {
  std::string name = sheetTitle(cycle) + ", " + cardLine(cycle);
  if (cycle.topName) name += ", Tertinggi: " + ui::shortText(*cycle.topName, ui::kLineChars, true);
  name += cycle.isKhatam ? ", Khatam" : ", Tadarus";
  if (myShare) name += ", " + *myShare;
  return name;
}

Task<void> KhatamHistoryScreenState::openCycle(std::size_t index) {
  if (index >= cycles_.size() || cycles_[index].summary.empty()) co_return;
  // Copied into the coroutine's frame, because the sheet is awaited below and a reference would
  // dangle if cycles_ were replaced in the meantime.
  const api::KhatamCycle cycle = cycles_[index];
  auto sheet = host_.showCycleSheet(cycle, rankedReaders(cycle.summary));
  co_await sheet;
}

Task<void> KhatamHistoryScreenState::openProfile(std::int64_t userId) {
  auto open = host_.openProfile(userId);
  co_await open;
}

}  // namespace td
