// What the reading screen shows of its session: the app bar's lines and bookmark, the progress
// summary, the save banner and the legend.
#include "mushaf/reading_state_impl.h"

#include <algorithm>

#include "api/personal.h"
#include "core/errors.h"
#include "mushaf/page_layout.h"

namespace td {

using reading_detail::num;
using reading_detail::roundHalfAway;

// The empty label entered before the fetch marks the page as requested, so a repeated call while
// the layout is on its way returns at once. titleLine() treats an empty label like a missing one
// and falls back to the page number. A failed fetch erases the entry, which lets a later call try
// again.
void ReadingScreenState::State::loadAyahLabel(int p) {
  if (ayahLabels_.count(p)) return;
  ayahLabels_[p] = "";
  // State and page are passed as parameters because a coroutine copies those into its frame,
  // whereas captures would die with the temporary lambda. The shared pointer keeps the state alive
  // across the wait.
  spawn(
      [](std::shared_ptr<State> s, int p) -> Task<void> {
        try {
          auto pending = fetchPageLayout(p);
          auto layout = co_await pending;
          if (s->open()) {
            s->ayahLabels_[p] = layout->ayahRangeLatin();
            s->rebuild();
          }
        } catch (...) {
          s->ayahLabels_.erase(p);
        }
      }(shared_from_this(), p),
      "[reading]");
}

std::string ReadingScreenState::State::titleLine() const {
  auto it = ayahLabels_.find(page());
  if (it != ayahLabels_.end() && !it->second.empty()) return it->second;
  return "Halaman " + num(page());
}

std::string ReadingScreenState::State::subtitleLine() const {
  const std::string here = "Halaman " + num(page());
  if (args_.personal) return here + " · Ngaji Sendiri";
  if (args_.pageStart == args_.pageEnd) return here;
  return here + " · tugas " + num(args_.pageStart) + "–" + num(args_.pageEnd);
}

// Saves the page together with the last covered word in page order, or no word if none is covered.
// The page is read once before the wait, so the message names the page that was saved even if the
// reader has turned on since.
Task<void> ReadingScreenState::State::markHere() {
  auto self = shared_from_this();
  positionTimer_.cancel();
  const int p = page();
  std::optional<WordId> word;
  const auto& order = marking_.pageOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (marking_.covered().count(*it)) {
      word = *it;
      break;
    }
  try {
    auto saved = api::saveNgajiPosition(auth_, p, word);
    co_await saved;
    if (open()) host_->showMessage("Penanda disimpan di halaman " + num(p) + ".");
  } catch (...) {
    if (open()) host_->showMessage("Penanda gagal disimpan: " + errorText(std::current_exception()));
  }
}

// A word in both sets counts once: 3 of 4 words read gives 0.75. An empty list gives 0 and avoids
// the division by zero.
double ReadingScreenState::State::pctOf(const std::vector<WordId>& ids) const {
  if (ids.empty()) return 0;
  const auto& sets = *marking_.viewSets();
  std::size_t read = 0;
  for (auto id : ids)
    if (sets.covered.count(id) || sets.readerColours.count(id)) ++read;
  return std::clamp(static_cast<double>(read) / static_cast<double>(ids.size()), 0.0, 1.0);
}

double ReadingScreenState::State::pctOf(const std::unordered_set<WordId>& ids) const {
  return pctOf(std::vector<WordId>(ids.begin(), ids.end()));
}

// A page passes by its recorded flag or, if it is the one on screen, by its current share reaching
// kEnough. A range whose start lies after its end skips the loop, so validRange() must still have
// its say.
bool ReadingScreenState::State::rangeDone() const {
  for (int p = args_.pageStart; p <= args_.pageEnd; ++p) {
    auto it = pageDone_.find(p);
    const bool done = (it != pageDone_.end() && it->second) || (p == page() && pctOf(pageWords_) >= kEnough);
    if (!done) return false;
  }
  return validRange();
}

bool ReadingScreenState::State::hasLegend() const { return args_.tartil || (args_.assignmentId && !readers_.empty()); }

std::vector<SummarySpan> ReadingScreenState::State::progressSummary() const {
  const Color green{0xFF1F6B4A}, ink{0xFF1C2B24}, gold{0xFF9A6B00};
  const Color error = AppTheme::scheme().error;
  auto pct = [](double f) { return num(roundHalfAway(f * 100)); };
  // The tone compares the unrounded share, so a percentage rounded up to the threshold can still
  // show in the error colour.
  auto tone = [&](double f) { return f >= kEnough ? green : error; };
  std::vector<SummarySpan> out;
  const double pageF = pctOf(pageWords_);
  out.push_back({"Hal " + pct(pageF) + "%", tone(pageF)});
  if (args_.personal) {
    if (ngaji_) {
      out.push_back({"  ·  ", std::nullopt});
      const auto& today = ngaji_->today;
      // Without a target for today the overall page count is shown. With a target of 5, 3 done
      // gives "3/5" in ink and 5 done turns it green.
      if (!today.targetToday) {
        out.push_back({num(ngaji_->pagesDone) + "/" + num(ngaji_->totalPages) + " hal", std::nullopt});
      } else {
        out.push_back({"Hari ini " + num(today.doneToday) + "/" + num(*today.targetToday),
                       today.doneToday < *today.targetToday ? ink : green});
      }
    }
    return out;
  }
  const double rangeF = pctOf(rangeWords_);
  out.push_back({"   ·   ", std::nullopt});
  out.push_back({"Tugas " + pct(rangeF) + "%", tone(rangeF)});
  if (rangeDone()) out.push_back({"  Selesai ✓", green});
  // The total must be above zero because it is the divisor below.
  if (args_.tartil && marking_.tajwidTotal() > 0) {
    out.push_back({"   ·   ", std::nullopt});
    out.push_back({"Tartil " + num(roundHalfAway(marking_.tajwidOk() * 100.0 / marking_.tajwidTotal())) + "%", gold});
  }
  return out;
}

std::optional<std::string> ReadingScreenState::State::saveBanner() const {
  if (!sync_ || !sync_->lastError()) return std::nullopt;
  // Only the permanent kind asks the reader to report it; any other error promises a resend.
  if (sync_->lastError()->kind == SyncErrorKind::permanen)
    return std::string("Sebagian bacaan GAGAL tersimpan. Laporkan ke pengelola.");
  return std::string("Belum tersimpan ke server, akan dikirim ulang otomatis.");
}

std::vector<std::pair<Color, std::string>> ReadingScreenState::State::legendItems() const {
  std::vector<std::pair<Color, std::string>> out;
  // The reader's own entry becomes "Kamu" once other readers are listed beside it.
  out.emplace_back(AppTheme::scheme().primary, readers_.empty() ? "Terbaca" : "Kamu");
  if (args_.tartil) {
    out.emplace_back(Color{0xFF9A6B00}, "Tajwid tepat");
    out.emplace_back(Color{0xFFA33A2A}, "Perlu diperbaiki");
  }
  for (const auto& r : readers_) out.push_back(r);
  out.emplace_back(Color{0xFF1C2B24}, "Belum dibaca");
  return out;
}

}  // namespace td
