#pragma once
// One conversation's logic, without widgets: the messages oldest first, the live events of the
// direct-message socket, sending texts and pictures, the read marks sent for the peer's messages,
// blocking and reporting. The view (chat_screen.h) is the host that draws it and picks pictures.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/dm.h"
#include "api/dm_socket.h"
#include "api/models/dm.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/stream.h"
#include "core/task.h"
#include "ui/image_pick.h"
#include "ui/screen_host.h"

namespace td {

// "08.30": two-digit hour and minute of the local time.
std::string hm(const api::DateTime& time);
// The same local calendar day.
bool sameDay(const api::DateTime& a, const api::DateTime& b);
// Over the first message of a day, in calendar days of the local zone: "Hari ini" (or a later day),
// "Kemarin", "3 Februari", "3 Februari 2025" in another year.
std::string daySeparator(const api::DateTime& time);

class ChatHost : public ui::ScreenHost {
public:
  // Scrolls the messages to their end once they are laid out.
  virtual void scrollDown() = 0;
  // One picture from the user's files, or nothing when cancelled; throws td::Exception for a file
  // that cannot be read as a picture.
  virtual Task<std::optional<ui::PickedImage>> pickImage() = 0;
};

class ChatScreenState {
public:
  ChatScreenState(Auth auth, std::int64_t peerId, ChatHost& host);
  ~ChatScreenState();
  ChatScreenState(const ChatScreenState&) = delete;
  ChatScreenState& operator=(const ChatScreenState&) = delete;

  // The load, the block status and the socket.
  void start();
  void dispose();

  // The whole conversation, merged by id with what arrived or was sent while it loaded.
  Task<void> load();
  // One socket event: a message of this conversation is appended (and marked read when the peer
  // sent it), a deletion removes its message, anything else is ignored.
  void onEvent(const json::Json& event);
  // Adds the message at the end unless one with its id is shown.
  void append(api::DmMessage message);

  // The composer's text, as the field holds it.
  const std::string& input() const { return input_; }
  void setInput(std::string text) { input_ = std::move(text); }
  // Enter and the send button: the composer's text, trimmed; nothing while a send runs.
  Task<void> submit();
  // Sends the trimmed text with the picture, if any; nothing without either.
  Task<void> send(api::DmAttachment attachment = {});
  // Picks, uploads and sends a picture with the composer's text.
  Task<void> pickImage();
  Task<void> toggleBlock();
  Task<void> report();

  std::int64_t peerId() const { return peerId_; }
  // The user's own id, read on each use; -1 when none is stored.
  std::int64_t me() const;
  bool mine(const api::DmMessage& m) const { return m.senderId == me(); }
  const std::vector<api::DmMessage>& messages() const { return messages_; }
  bool sending() const { return sending_; }
  bool blocked() const { return blocked_; }
  const std::optional<std::string>& error() const { return error_; }
  // The first index whose message changed since the previous call (the view builds again from it).
  std::size_t takeFirstChanged();

private:
  bool here() const { return live_.alive() && host_.shown(); }
  void changedFrom(std::size_t index);
  Task<void> loadBlockStatus();

  Auth auth_;
  std::int64_t peerId_;
  ChatHost& host_;
  std::unique_ptr<DmSocket> socket_;
  Subscription events_;
  std::vector<api::DmMessage> messages_;
  std::string input_;
  bool sending_ = false;
  bool blocked_ = false;
  std::optional<std::string> error_;
  // While a load runs: what arrived, was sent or was deleted meanwhile, which its answer may miss.
  bool loading_ = false;
  std::set<std::int64_t> arrived_, deleted_;
  std::size_t firstChanged_ = 0;
  LiveToken live_;
};

}  // namespace td
