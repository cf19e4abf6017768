#include "social/chat_screen.h"

namespace td {

ChatScreen::ChatScreen(const AppContext& context, std::int64_t peerId, std::string peerName,
                       std::optional<std::string> peerPhoto)
    : PlaceholderScreen(peerName, true),
      context_(context),
      peerId_(peerId),
      peerName_(std::move(peerName)),
      peerPhoto_(std::move(peerPhoto)) {}

}  // namespace td
