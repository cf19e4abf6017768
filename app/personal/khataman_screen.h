#pragma once
// The khatam celebration. A stand-in for now.
#include <cstdint>
#include <optional>

#include "ui/placeholder_screen.h"

namespace td {

class KhatamanScreen : public PlaceholderScreen {
public:
  KhatamanScreen(std::int64_t cycleNumber, std::optional<std::int64_t> hari);

private:
  [[maybe_unused]] std::int64_t cycleNumber_;
  std::optional<std::int64_t> hari_;
};

}  // namespace td
