#include "social/chat_screen.h"

namespace td {

ChatScreen::ChatScreen(Auth auth, std::int64_t peerId, std::string peerName, std::optional<std::string> peerPhoto)
    : PlaceholderScreen(peerName, true),
      auth_(std::move(auth)),
      peerId_(peerId),
      peerName_(std::move(peerName)),
      peerPhoto_(std::move(peerPhoto)) {}

}  // namespace td
