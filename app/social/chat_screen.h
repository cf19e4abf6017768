#pragma once
// One conversation with another reader. A stand-in for now, titled with the peer's name.
#include <cstdint>
#include <optional>
#include <string>

#include "ui/app_context.h"
#include "ui/placeholder_screen.h"

namespace td {

class ChatScreen : public PlaceholderScreen {
public:
  ChatScreen(const AppContext& context, std::int64_t peerId, std::string peerName,
             std::optional<std::string> peerPhoto);
  std::int64_t peerId() const { return peerId_; }
  const std::string& peerName() const { return peerName_; }
  const std::optional<std::string>& peerPhoto() const { return peerPhoto_; }

private:
  AppContext context_;
  std::int64_t peerId_;
  std::string peerName_;
  std::optional<std::string> peerPhoto_;
};

}  // namespace td
