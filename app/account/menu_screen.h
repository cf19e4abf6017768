#pragma once
// The main shell's "Saya" tab: a header with the photo, name, level and rank that opens the profile
// screen, the three main totals, and three cards of rows (personal reading, notifications, messages,
// notification settings, levels, badges, the session archive, the share card, About, sign-out),
// then account deletion. The shell builds its tabs once and calls rebuild() wherever it would build
// them again (a change of tab or rank): every build reads the totals and the personal reading anew.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/models/reading.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/observable.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/kit.h"
#include "ui/navigator.h"

namespace td {

// Counted up each time the profile screen opened from the menu closes; every avatar then reads the
// profile again. Nothing resets it.
inline Observable<std::int64_t> avatarRev{0};

class MenuAvatarState {
public:
  MenuAvatarState(Auth auth, std::function<void()> changed);
  ~MenuAvatarState();
  // The first load, then one per change of avatarRev.
  void start();
  Task<void> load();
  const std::optional<std::string>& photoUrl() const { return photoUrl_; }

private:
  Auth auth_;
  std::function<void()> changed_;
  std::optional<std::string> photoUrl_;
  Subscription rev_;
  LiveToken live_;
};

// The header's photo: a network picture on light sand while it loads, else the name's initial.
class MenuAvatar : public Gtk::Box {
public:
  MenuAvatar(Auth auth, std::string name, int size = 64);
  MenuAvatarState& state() { return state_; }
  void setName(std::string name);
  Gtk::Widget* picture() { return picture_; }

private:
  void show();
  std::string name_;
  int size_;
  MenuAvatarState state_;
  Gtk::Widget* picture_ = nullptr;
  std::optional<std::optional<std::string>> shownUrl_;
};

class MenuScreenState {
public:
  struct Ngaji {
    std::int64_t khatamSelesai = 0;
    std::int64_t cycleNumber = 0;
  };

  explicit MenuScreenState(AppContext context);
  std::function<void()> onChanged;

  // One build of the tab: the stored name, a new statistics read (the first build shows lastStats
  // meanwhile, later ones what they showed), a new personal-reading read.
  void build();
  std::uint64_t builds() const { return builds_; }

  const std::string& name() const { return name_; }
  const std::optional<api::MyStats>& stats() const { return stats_; }
  const std::optional<Ngaji>& ngaji() const { return ngaji_; }

  std::string title() const { return name_.empty() ? "Profil" : name_; }
  // "Lv <level> <levelName>" and " · #<rank>" when there is one; none without statistics or with an
  // empty level name.
  std::optional<std::string> levelLine() const;
  std::string ngajiSubtitle() const;
  static std::string notifSubtitle(std::int64_t unread);
  // The count, "99+" from 100; none below 1.
  static std::optional<std::string> pillText(std::int64_t unread);

private:
  Task<void> readStats(std::uint64_t build);
  Task<void> readNgaji(std::uint64_t build);
  void changed() {
    if (onChanged) onChanged();
  }

  AppContext context_;
  std::uint64_t builds_ = 0;
  std::string name_;
  std::optional<api::MyStats> stats_;
  std::optional<Ngaji> ngaji_;
  LiveToken live_;
};

class MenuScreen : public Gtk::Box {
public:
  MenuScreen(const AppContext& context, std::function<void()> onLogout);
  ~MenuScreen() override;
  // The shell built its tabs again.
  void rebuild();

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
  void refresh();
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
  LiveToken live_;
};

}  // namespace td
