#pragma once
// The main shell's "Saya" tab: a header with the photo, name, level and rank that opens the profile
// screen, the three main totals, and three cards of rows (personal reading, notifications, messages,
// notification settings, levels, badges, the session archive, the share card, About, sign-out),
// then account deletion. The shell builds its tabs once and calls reload() wherever it would build
// them again (a change of tab or rank): every build reads the totals and the personal reading anew.
// The logic is in menu_state.h.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account/menu_state.h"
#include "core/liveness.h"
#include "core/observable.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/navigator.h"

namespace td {

// The header's photo: a network picture on light sand while it loads, else the name's initial.
class MenuAvatar : public Gtk::Box, private ui::ScreenHost {
public:
  MenuAvatar(Auth auth, std::string name, int size = 64);
  MenuAvatarState& state() { return state_; }
  void setName(std::string name);
  Gtk::Widget* picture() { return picture_; }

private:
  bool shown() const override { return true; }  // the state goes with the avatar
  void rebuild() override;
  void showMessage(std::string) override {}  // a failed read keeps what it showed
  std::string name_;
  int size_;
  MenuAvatarState state_;
  Gtk::Widget* picture_ = nullptr;
  std::optional<std::optional<std::string>> shownUrl_;
};

class MenuScreen : public Gtk::Box, private ui::ScreenHost {
public:
  MenuScreen(const AppContext& context, std::function<void()> onLogout);
  ~MenuScreen() override;
  // The shell built its tabs again.
  void reload();

  MenuScreenState& state() { return state_; }
  MenuAvatar& avatar() { return *avatar_; }
  Gtk::Button& header() { return *header_; }
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label& levelLabel() { return *level_; }
  // The emblem before the level line, or null.
  Gtk::Widget* levelEmblemShown() { return emblem_; }
  const std::vector<ui::TdStatBox*>& statBoxes() const { return statBoxes_; }
  // The row titled `title`, or null.
  ui::TdRow* row(const std::string& title);
  Gtk::Label* pill() { return pill_; }
  Gtk::Button& deleteLink() { return *delete_; }

  // Pushes `screen` on the nearest navigator and completes when it is closed.
  Task<void> push(ui::RouteBuilder screen);

private:
  bool shown() const override { return live_.alive(); }
  void rebuild() override;
  void showMessage(std::string text) override;
  void refreshHeader();
  void buildBody();

  AppContext context_;
  std::function<void()> onLogout_;
  MenuScreenState state_;
  Gtk::Button* header_ = nullptr;
  MenuAvatar* avatar_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Box* levelRow_ = nullptr;
  Gtk::Widget* emblem_ = nullptr;
  Gtk::Label* level_ = nullptr;
  Gtk::Box* body_ = nullptr;
  std::vector<ui::TdStatBox*> statBoxes_;
  std::vector<ui::TdRow*> rows_;
  Gtk::Label* pill_ = nullptr;
  Gtk::Button* delete_ = nullptr;
  Subscription unread_;
  // The rows are made anew on each reload (after every page it opened): the keyboard stays on its row.
  ui::FocusKeeper focusKeeper_{*this};
  LiveToken live_;
};

}  // namespace td
