#pragma once
// What the reading screen is opened with, and all it is opened with: its pages, the task or the
// personal reading it belongs to, the tartil mode and its thresholds, and the page to open on. The
// screens that open it fill it in.
#include <cstdint>
#include <optional>

namespace td {

struct ReadingArgs {
  // The tartil thresholds when the remote configuration names none.
  static constexpr double kGoldScore = 0.3;
  static constexpr double kRedScore = 0.2;

  int pageStart = 1;
  int pageEnd = 1;
  std::optional<std::int64_t> assignmentId;
  bool tartil = false;
  double goldScore = kGoldScore;
  double redScore = kRedScore;
  bool personal = false;
  std::optional<int> initialPage;
  bool operator==(const ReadingArgs&) const = default;

  // Personal reading: the whole Mushaf, opened on `page`.
  static ReadingArgs personalReading(int page) {
    ReadingArgs a;
    a.pageEnd = 604;
    a.personal = true;
    a.initialPage = page;
    return a;
  }
};

}  // namespace td
