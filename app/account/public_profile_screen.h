/*
 * The screen owns its state object and is at the same time that state's host, through private
 * inheritance, so only the state gets to call shown(), rebuild() and showMessage() from outside.
 * Public accessors expose the state and the widgets built so far. Those widgets are filled in
 * once, after a successful read.
 */
#pragma once
// Another user's public profile ("Profil"), read-only: photo, name, level and rank, totals, badges
// and groups, with "Kirim pesan" for anyone but oneself. A view over PublicProfileScreenState.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "account/public_profile_state.h"
#include "api/models/profile.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/navigator.h"

namespace td {

class PublicProfileScreen : public Gtk::Box, private PublicProfileHost {
public:
  PublicProfileScreen(const AppContext& context, std::int64_t userId);
  ~PublicProfileScreen() override;
  std::int64_t userId() const { return state_.userId(); }
  PublicProfileScreenState& state() { return state_; }

  bool spinnerShown() const;
  Gtk::Label* errorLabel();
  // The content's parts (null while no content is shown).
  Gtk::Label* nameLabel() { return name_; }
  // Also null with the content shown, if the profile gave no summary text.
  Gtk::Label* summaryLabel() { return summary_; }
  Gtk::Widget* avatar() { return avatar_; }
  // Also null with the content shown, if the state does not offer messaging.
  Gtk::Button* messageButton() { return message_; }
  const std::vector<Gtk::Label*>& totalValues() const { return totals_; }
  Gtk::Label* badgeHeading() { return badgeHead_; }
  const std::vector<Gtk::Button*>& badgeButtons() const { return badges_; }
  const std::vector<Gtk::Button*>& groupTiles() const { return groups_; }

  // Static, so a badge's dialog can be opened from any place that has a navigator, without a
  // profile screen.
  static Task<void> showBadge(ui::Navigator& nav, const api::PublicBadge& badge);

private:
  // PublicProfileHost
  bool shown() const override { return live_.alive(); }
  void rebuild() override;
  void showMessage(std::string text) override;

  void showContent(const api::PublicProfile& p);
  Gtk::Widget* header(const api::PublicProfile& p);
  Gtk::Widget* stats(const api::PublicProfile& p);
  Gtk::Button* badgeIcon(const api::PublicBadge& badge);
  Gtk::Button* groupTile(const api::GroupSummary& group);

  AppContext context_;
  PublicProfileScreenState state_;
  // Set with the first content and not reset afterwards.
  bool built_ = false;
  Gtk::Stack views_;
  Gtk::Label* error_ = nullptr;
  Gtk::Box* column_ = nullptr;
  // These and the pointers below refer to managed widgets, which their containers own; do not
  // delete them here.
  Gtk::Label *name_ = nullptr, *summary_ = nullptr, *badgeHead_ = nullptr;
  Gtk::Widget* avatar_ = nullptr;
  Gtk::Button* message_ = nullptr;
  std::vector<Gtk::Label*> totals_;
  std::vector<Gtk::Button*> badges_, groups_;
  // Backs shown(); the destructor kills it.
  LiveToken live_;
};

}  // namespace td
