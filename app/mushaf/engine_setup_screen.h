#pragma once
// "Model & data": whether the phoneme reference and the speech model are stored, each missing one
// downloadable with a tap, the model with a bar. The logic is in engine_setup_state.h.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <memory>
#include <vector>

#include "mushaf/asset_setup_screen.h"
#include "mushaf/engine_setup_state.h"
#include "ui/kit.h"

namespace td {

// One row: the state circle, the title over the detail, and a chevron while it is missing. Only a
// missing row with an action answers taps.
class EngineItemRow : public Gtk::Box {
public:
  explicit EngineItemRow(EngineSetupScreenState::Item item);
  bool tappable() const { return button_ != nullptr; }
  // What a click does: starts the row's action on the next idle (the action redraws the screen,
  // which replaces this row); nothing on a row that does not react.
  void tap();
  const EngineSetupScreenState::Item& item() const { return item_; }
  CircleIcon& circle() { return *circle_; }
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label& detailLabel() { return *detail_; }
  bool hasChevron() const { return chevron_; }

private:
  EngineSetupScreenState::Item item_;
  CircleIcon* circle_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* detail_ = nullptr;
  Gtk::Button* button_ = nullptr;
  bool chevron_ = false;
};

class EngineSetupScreen : public Gtk::Box, private ui::ScreenHost {
public:
  EngineSetupScreen();
  ~EngineSetupScreen() override;

  EngineSetupScreenState& state() { return *state_; }
  // The two rows as drawn now (rebuilt on every redraw).
  EngineItemRow& row(int i) { return *rows_.at(static_cast<std::size_t>(i)); }
  Gtk::Widget& progressRow() { return *progressRow_; }
  Gtk::ProgressBar& bar() { return *bar_; }
  Gtk::Label& percentLabel() { return *percent_; }
  Gtk::Label& messageLabel() { return *message_; }
  // How often the screen has drawn from the state (each time its rows anew).
  int rebuilds() const { return rebuilds_; }

private:
  bool shown() const override { return true; }  // the state lets go of its host when the screen goes
  void rebuild() override;
  void showMessage(std::string text) override;

  int rebuilds_ = 0;

  std::shared_ptr<EngineSetupScreenState> state_;
  Gtk::Box* groupHolder_ = nullptr;
  std::unique_ptr<ui::TdGroup> group_;
  std::vector<EngineItemRow*> rows_;
  Gtk::Widget* progressRow_ = nullptr;
  Gtk::ProgressBar* bar_ = nullptr;
  Gtk::Label* percent_ = nullptr;
  Gtk::Label* message_ = nullptr;
};

}  // namespace td
