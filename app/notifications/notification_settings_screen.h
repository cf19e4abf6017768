#pragma once
// The notification settings ("Notifikasi"): one card per type of notification with its Push,
// WhatsApp and Email switches, each flip saved at once. A thin view over
// NotificationSettingsScreenState.
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "auth/auth.h"
#include "core/liveness.h"
#include "notifications/notification_settings_state.h"
#include "social/list_pane.h"
#include "ui/kit.h"

namespace td {

// One type's card: its label over the three switch rows.
class PrefCard : public ui::CardBox {
public:
  PrefCard(const api::NotifPref& pref, std::function<void(std::string channel, bool value)> onFlip);
  const std::string& type() const { return type_; }
  Gtk::Label& titleLabel() { return *title_; }
  // The switch of a channel ("push", "whatsapp", "email").
  Gtk::Switch* channelSwitch(const std::string& channel) const;
  // Shows the entry's switches without reporting them as flips.
  void show(const api::NotifPref& pref);

private:
  std::string type_;
  Gtk::Label* title_ = nullptr;
  std::vector<std::pair<std::string, Gtk::Switch*>> switches_;
  bool setting_ = false;
};

class NotificationSettingsScreen : public Gtk::Box, private ui::ScreenHost {
public:
  explicit NotificationSettingsScreen(Auth auth);
  ~NotificationSettingsScreen() override;

  NotificationSettingsScreenState& state() { return *state_; }
  bool spinnerShown() const;
  Gtk::Label* errorLabel() const;
  Gtk::Label* introLabel() const;
  // The cards built now, in order.
  std::vector<PrefCard*> cards() const;
  PrefCard* card(const std::string& type) const;
  ListPane& list() { return *list_; }

private:
  enum class Mode { spinner, error, list };

  // ScreenHost
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;

  Gtk::Widget* buildRow(std::size_t index);

  Auth auth_;
  std::unique_ptr<NotificationSettingsScreenState> state_;
  Gtk::Stack* views_ = nullptr;
  Gtk::Label* error_ = nullptr;
  ListPane* list_ = nullptr;
  Mode mode_ = Mode::spinner;
  // The types and labels the cards were built for.
  std::vector<std::pair<std::string, std::string>> shown_;
  LiveToken live_;
};

}  // namespace td
