#pragma once
// What the reading screen is opened with: its pages, the task or the personal reading it belongs to,
// the tartil mode and its thresholds, and the page to open on. The screens that open it fill it in.
#include <cstdint>
#include <optional>

namespace td {

struct ReadingArgs {
  int pageStart = 1;
  int pageEnd = 1;
  std::optional<std::int64_t> assignmentId;
  bool tartil = false;
  double goldScore = 0.3;
  double redScore = 0.2;
  bool personal = false;
  std::optional<int> initialPage;
  bool operator==(const ReadingArgs&) const = default;
};

}  // namespace td
