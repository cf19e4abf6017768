#pragma once
// Stand-in until the reading session lands.
#include <cstdint>
#include <functional>
#include <optional>

#include "auth/auth.h"
#include "core/liveness.h"
#include "screens/placeholders.h"

namespace td {

// The reading session over a page range.
class ReadingScreen : public PlaceholderScreen {
public:
  ReadingScreen(Auth auth, int pageStart, int pageEnd, std::optional<std::int64_t> assignmentId, bool tartil,
                double goldScore, double redScore, bool personal, std::optional<int> initialPage);
  int pageStart() const { return pageStart_; }
  int pageEnd() const { return pageEnd_; }

private:
  Auth auth_;
  int pageStart_, pageEnd_;
  std::optional<std::int64_t> assignmentId_;
  bool tartil_;
  double goldScore_, redScore_;
  bool personal_;
  std::optional<int> initialPage_;
};

}  // namespace td
