#pragma once
// The history of a group's closed khatam periods. A stand-in for now.
#include <cstdint>

#include "auth/auth.h"
#include "ui/placeholder_screen.h"

namespace td {

class KhatamHistoryScreen : public PlaceholderScreen {
public:
  KhatamHistoryScreen(Auth auth, std::int64_t groupId, std::int64_t khatamCount);
  std::int64_t groupId() const { return groupId_; }
  std::int64_t khatamCount() const { return khatamCount_; }

private:
  Auth auth_;
  std::int64_t groupId_;
  std::int64_t khatamCount_;
};

}  // namespace td
