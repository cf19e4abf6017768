#pragma once
// One conversation with another reader: the peer's photo and name over the messages in bubbles
// (built only while in view) with their day separators, the composer for text and pictures, and the
// menu to block or report. A thin view over ChatScreenState.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/liveness.h"
#include "social/chat_state.h"
#include "social/list_pane.h"
#include "ui/app_context.h"
#include "ui/net_image.h"

namespace td {

// One message: its day separator when it opens a day, then the bubble on its side.
class MessageRow : public Gtk::Box {
public:
  MessageRow(const api::DmMessage& message, bool mine, bool opensDay);
  std::int64_t messageId() const { return id_; }
  bool mine() const { return mine_; }
  Gtk::Label* separator() { return separator_; }
  Gtk::Label* bodyLabel() { return body_; }
  Gtk::Label& timeLabel() { return *time_; }
  // The picture while it is shown (nullptr without one, and once it failed to load).
  ui::NetImage* picture() { return picture_ && picture_->get_visible() ? picture_ : nullptr; }
  Gtk::Widget& bubble() { return *bubble_; }

private:
  std::int64_t id_;
  bool mine_;
  Gtk::Label* separator_ = nullptr;
  Gtk::Label* body_ = nullptr;
  Gtk::Label* time_ = nullptr;
  ui::NetImage* picture_ = nullptr;
  Gtk::Widget* bubble_ = nullptr;
};

class ChatScreen : public Gtk::Box, private ChatHost {
public:
  ChatScreen(const AppContext& context, std::int64_t peerId, std::string peerName,
             std::optional<std::string> peerPhoto);
  ~ChatScreen() override;

  std::int64_t peerId() const { return peerId_; }
  const std::string& peerName() const { return peerName_; }
  const std::optional<std::string>& peerPhoto() const { return peerPhoto_; }
  ChatScreenState& state() { return *state_; }

  // What is shown now (nullptr / empty where absent).
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label* emptyLabel() const;
  std::vector<MessageRow*> rows() const;
  MessageRow* row(std::int64_t messageId) const;
  Gtk::Label* errorLabel() const;
  Gtk::Widget* blockedCard() const;
  Gtk::TextView* composer() const;
  Gtk::Button& imageButton() { return *image_; }
  Gtk::Button& sendButton() { return *send_; }
  Gtk::MenuButton& menuButton() { return *menu_; }
  Gtk::Button& blockEntry() { return *block_; }
  Gtk::Button& reportEntry() { return *report_; }
  ListPane& list() { return *list_; }

private:
  // ChatHost
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
  void scrollDown() override;
  Task<std::optional<ui::PickedImage>> pickImage() override;

  Gtk::Widget* buildRow(std::size_t index);
  Gtk::Widget* buildComposer();
  bool onComposerKey(GdkEventKey* event);

  AppContext context_;
  std::int64_t peerId_;
  std::string peerName_;
  std::optional<std::string> peerPhoto_;
  std::unique_ptr<ChatScreenState> state_;

  Gtk::Label* title_ = nullptr;
  Gtk::MenuButton* menu_ = nullptr;
  Gtk::Button* block_ = nullptr;
  Gtk::Button* report_ = nullptr;
  Gtk::Stack* views_ = nullptr;
  ListPane* list_ = nullptr;
  Gtk::Label* empty_ = nullptr;
  Gtk::Label* error_ = nullptr;
  Gtk::Widget* composerLine_ = nullptr;
  Gtk::Stack* bottom_ = nullptr;
  Gtk::Widget* blocked_ = nullptr;
  Gtk::TextView* field_ = nullptr;
  Gtk::Button* image_ = nullptr;
  Gtk::Button* send_ = nullptr;
  bool settingText_ = false;
  LiveToken live_;
};

}  // namespace td
