#pragma once
// The conversation list ("Pesan"): one row per conversation (photo, name, the last message, its
// time and the unread count), the rows built only while in view; the shield in the title bar opens
// "Privasi chat". A thin view over MessagesScreenState.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/liveness.h"
#include "social/list_pane.h"
#include "social/messages_state.h"
#include "ui/app_context.h"

namespace td {

// One conversation: a flat button (the keyboard reaches it; its accessible name is the peer's).
class ConversationRow : public Gtk::Button {
public:
  ConversationRow(const api::DmConversation& conversation, std::function<void()> onOpen);
  std::int64_t peerId() const { return peerId_; }
  Gtk::Label& nameLabel() { return *name_; }
  Gtk::Label& previewLabel() { return *preview_; }
  Gtk::Label& timeLabel() { return *time_; }
  // The unread count, or nullptr when there is none.
  Gtk::Label* pill() { return pill_; }
  Gtk::Widget& avatar() { return *avatar_; }

private:
  std::int64_t peerId_;
  Gtk::Label* name_ = nullptr;
  Gtk::Label* preview_ = nullptr;
  Gtk::Label* time_ = nullptr;
  Gtk::Label* pill_ = nullptr;
  Gtk::Widget* avatar_ = nullptr;
};

class MessagesScreen : public Gtk::Box, private MessagesHost {
public:
  explicit MessagesScreen(const AppContext& context);
  ~MessagesScreen() override;

  MessagesScreenState& state() { return *state_; }
  // What is shown now (nullptr / empty where absent).
  bool spinnerShown() const;
  // "Gagal memuat.\n<error>" or the empty list's text.
  Gtk::Label* messageLabel() const;
  // The rows built now, in list order.
  std::vector<ConversationRow*> rows() const;
  ConversationRow* row(std::int64_t peerId) const;
  ListPane& list() { return *list_; }
  Gtk::Button& privacyButton() { return *privacy_; }
  // The open "Privasi chat" dialog's switch and error line.
  Gtk::Switch* privacySwitch() const { return switch_; }
  Gtk::Label* privacyError() const { return switchError_; }

private:
  enum class Mode { spinner, message, list };

  // MessagesHost
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
  Task<void> openChat(api::DmConversation conversation) override;
  Task<void> showPrivacy() override;

  Gtk::Widget* buildRow(std::size_t index);
  std::unique_ptr<Gtk::Widget> privacyWidget();
  void updatePrivacy();

  AppContext context_;
  std::unique_ptr<MessagesScreenState> state_;
  Gtk::Button* privacy_ = nullptr;
  Gtk::Stack* views_ = nullptr;
  ListPane* list_ = nullptr;
  Mode mode_ = Mode::spinner;
  // The conversations the list's rows were built from.
  std::vector<api::DmConversation> shown_;
  std::optional<std::string> message_;
  Gtk::Switch* switch_ = nullptr;
  Gtk::Label* switchError_ = nullptr;
  bool settingSwitch_ = false;
  LiveToken live_;
};

}  // namespace td
