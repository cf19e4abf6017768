#pragma once
// The main shell's "Peringkat" tab: the kind switch, the user's own place, and up to 100,000 rows
// in one card, drawn by RankList (only the rows in view are painted).
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>

#include "core/liveness.h"
#include "social/leaderboard_state.h"
#include "social/rank_list.h"
#include "ui/app_context.h"
#include "ui/kit.h"

namespace td {

class LeaderboardScreen : public Gtk::Box, private LeaderboardHost {
public:
  LeaderboardScreen(const AppContext& context, std::function<void()> onLogout);
  ~LeaderboardScreen() override;

  LeaderboardScreenState& state() { return *state_; }
  // What is shown (tests).
  bool spinnerShown() const;
  RankList& list() { return *list_; }
  Gtk::ScrolledWindow& scroller() { return *scroll_; }
  // The own card, or nullptr when none is shown.
  Gtk::Widget* ownCard() const { return ownCard_; }
  // The medal of the own card (its size), or nullptr.
  Gtk::Widget* ownMedal() const { return ownMedal_; }
  Gtk::Widget* emptyState() const { return empty_; }

private:
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
  Task<void> openProfile(std::int64_t userId) override;
  void afterFrame(std::function<void()> fn) override;

  void buildHead();
  void bindRows();
  // The keyboard's place while an answer is awaited (F5, a kind chosen), given back when it shows.
  void rememberKeyboard();
  void restoreKeyboard();
  void paintRow(cairo_t* cr, std::size_t index, int width, int height, RowPainter& painter);
  std::string describe(std::size_t index) const;

  AppContext context_;
  std::unique_ptr<LeaderboardScreenState> state_;
  Gtk::Stack* views_ = nullptr;
  Gtk::ScrolledWindow* scroll_ = nullptr;
  Gtk::Box* head_ = nullptr;
  RankList* list_ = nullptr;
  Gtk::Widget* ownCard_ = nullptr;
  Gtk::Widget* ownMedal_ = nullptr;
  Gtk::Widget* empty_ = nullptr;
  ui::TdSegmentedBase* kinds_ = nullptr;
  struct KeyboardPlace {
    bool onList = false;
    std::size_t cursor = 0;
    int kind = -1;
  };
  std::optional<KeyboardPlace> keyboard_;
  std::uint64_t boundVersion_ = 0;
  bool boundTartil_ = false;
  std::optional<std::size_t> ownIndex_;
  LiveToken live_;
};

}  // namespace td
