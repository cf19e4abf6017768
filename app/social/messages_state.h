#pragma once
// The conversation list's logic, without widgets: the conversations as last loaded, reloading on the
// direct-message socket's events and when a chat closes, and the "Privasi chat" switch. The view
// (messages_screen.h) is the host that pushes the chat and shows the dialog.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/dm_socket.h"
#include "api/models/dm.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/stream.h"
#include "core/task.h"
#include "ui/screen_host.h"

namespace td {

// The short time of a row, counted in calendar days of the local zone: "07.05" today (or a later
// day), "Kemarin", the weekday's short name ("Sen") two to six days back, "3/2" earlier this year,
// "3/2/24" (the year modulo 100) before.
std::string when(const api::DateTime& time);
// The row's second line: "Kamu: " unless the peer wrote last, then "📷 Foto" for a picture without
// text, else the text.
std::string conversationPreview(const api::DmConversation& conversation);

class MessagesHost : public ui::ScreenHost {
public:
  // Pushes the chat with the conversation's peer; ends when the chat is closed.
  virtual Task<void> openChat(api::DmConversation conversation) = 0;
  // Shows the "Privasi chat" dialog, drawn from privacy(); ends when it is closed.
  virtual Task<void> showPrivacy() = 0;
};

class MessagesScreenState {
public:
  MessagesScreenState(Auth auth, MessagesHost& host);
  ~MessagesScreenState();
  MessagesScreenState(const MessagesScreenState&) = delete;
  MessagesScreenState& operator=(const MessagesScreenState&) = delete;

  // The first load, then the socket and its events.
  void start();
  // Closes the socket; later answers change nothing.
  void dispose();

  // Also the pull to refresh. Loads may overlap: only the one started last is applied.
  Task<void> load();
  // The chat of conversation `index`; the list loads again when it closes.
  Task<void> openRow(std::size_t index);
  // Reads the setting and shows the dialog (nothing when the read fails).
  Task<void> privacyDialog();
  // The dialog's switch: shown at once, then saved; a failed save puts back the value the service
  // last accepted (unless a later flip is under way) and shows the error under the switch.
  Task<void> setAllowDm(bool allow);

  // Absent until the first successful load.
  const std::optional<std::vector<api::DmConversation>>& conversations() const { return conversations_; }
  // The last failure's whole text ("Exception: ..."); cleared by a successful load.
  const std::optional<std::string>& error() const { return error_; }
  struct Privacy {
    bool allow = true;
    std::optional<std::string> error;
  };
  // While the dialog is open.
  const std::optional<Privacy>& privacy() const { return privacy_; }
  const DmSocket* socket() const { return socket_.get(); }

private:
  bool here() const { return live_.alive() && host_.shown(); }
  void onEvent(const json::Json& event);

  Auth auth_;
  MessagesHost& host_;
  std::unique_ptr<DmSocket> socket_;
  Subscription events_;
  std::optional<std::vector<api::DmConversation>> conversations_;
  std::optional<std::string> error_;
  std::uint64_t loads_ = 0;
  std::optional<Privacy> privacy_;
  bool acceptedAllow_ = true;
  std::uint64_t flips_ = 0;
  LiveToken live_;
};

}  // namespace td
