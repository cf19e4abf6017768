#pragma once
// A group's ranking by kebaikan: the podium of the first three, the others from the fourth place in
// one card (drawn by RankList), a failure shown as such, never a sign-out.
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/liveness.h"
#include "social/group_ranking_state.h"
#include "social/rank_list.h"
#include "ui/app_context.h"

namespace td {

class GroupRankingScreen : public Gtk::Box, private GroupRankingHost {
public:
  GroupRankingScreen(const AppContext& context, std::int64_t groupId, std::string name);
  ~GroupRankingScreen() override;
  std::int64_t groupId() const { return groupId_; }
  const std::string& name() const { return name_; }

  GroupRankingScreenState& state() { return *state_; }
  // What is shown (tests).
  std::string shownView() const;  // "spinner", "error", "empty" or "content"
  const Gtk::Label& errorLabel() const { return *errorText_; }
  // The podium's columns left to right (place 2, 1, 3): the tappable place, or nullptr when empty.
  const std::array<Gtk::Widget*, 3>& podium() const { return podium_; }
  RankList& list() { return *list_; }

private:
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
  Task<void> openProfile(std::int64_t userId) override;

  void bindRows();
  void buildPodium();
  Gtk::Widget* podiumPlace(std::size_t index);
  void paintRow(cairo_t* cr, std::size_t index, int width, int height, RowPainter& painter);

  AppContext context_;
  std::int64_t groupId_;
  std::string name_;
  std::unique_ptr<GroupRankingScreenState> state_;
  Gtk::Stack* views_ = nullptr;
  Gtk::Stack* inner_ = nullptr;
  Gtk::ScrolledWindow* scroll_ = nullptr;
  Gtk::Label* errorText_ = nullptr;
  Gtk::Box* podiumBox_ = nullptr;
  std::array<Gtk::Widget*, 3> podium_{};
  RankList* list_ = nullptr;
  std::uint64_t boundVersion_ = 0;
  LiveToken live_;
};

}  // namespace td
