#pragma once
// The first-run asset setup: the verse card, the three steps with their progress, the tips while it
// works, a friendly cause with a retry, and "Mulai" at the end. The logic is in asset_setup_state.h.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/stack.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mushaf/asset_setup_state.h"
#include "ui/app_context.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace td {

// A filled circle with an icon in its middle (the step and item states).
class CircleIcon : public Gtk::DrawingArea {
public:
  CircleIcon(double size, Color fill, ui::Icon icon, Color iconColor);
  void set(Color fill, ui::Icon icon, Color iconColor);
  Color fill() const { return fill_; }
  const ui::Icon& icon() const { return icon_; }
  Color iconColor() const { return iconColor_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  double size_;
  Color fill_;
  ui::Icon icon_;
  Color iconColor_;
};

// One step: the state circle, the title with a bar under it while active, and the detail at its end.
class StepRow : public Gtk::Box {
public:
  using State = AssetSetupScreenState::StepState;
  explicit StepRow(const std::string& title);
  ~StepRow() override;
  // nullopt value: a bar without a value (it pulses).
  void update(State state, const std::string& detail, std::optional<double> value, bool showBar);

  State state() const { return state_; }
  CircleIcon& circle() { return *circle_; }
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label& detailLabel() { return *detail_; }
  Gtk::ProgressBar& bar() { return *bar_; }
  bool pulsing() const { return pulse_.connected(); }

private:
  State state_ = State::pending;
  CircleIcon* circle_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* detail_ = nullptr;
  Gtk::ProgressBar* bar_ = nullptr;
  sigc::connection pulse_;
};

class AssetSetupScreen : public Gtk::Box, private AssetSetupHost {
public:
  AssetSetupScreen(const AppContext& context, std::function<void()> onDone, std::function<void()> onLogout);
  ~AssetSetupScreen() override;

  AssetSetupScreenState& state() { return *state_; }
  // The buttons of the phases: "Unduh sekarang" (intro), "Mulai" (done), "Coba lagi" and "Keluar"
  // (error). Each is visible only in its phase.
  Gtk::Button& startButton() { return *start_; }
  Gtk::Button& doneButton() { return *done_; }
  Gtk::Button& retryButton() { return *retry_; }
  Gtk::Button& logoutButton() { return *logout_; }
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label& subtitleLabel() { return *subtitle_; }
  Gtk::Label& errorLabel() { return *error_; }
  Gtk::Widget& wifiHint() { return *wifi_; }
  Gtk::Widget& tipCard() { return *tipCard_; }
  // The tip on show (the label the cross-fade ends on).
  std::string tipText() const;
  StepRow& stepRow(int step) { return *steps_.at(static_cast<std::size_t>(step)); }
  // Draws again from the state.
  void rebuild() override;

private:
  bool shown() const override { return true; }  // the state lets go of its host when the screen goes
  void showMessage(std::string text) override;
  void logout() override;
  void startRun();

  AppContext context_;
  std::function<void()> onDone_, onLogout_;
  std::shared_ptr<AssetSetupScreenState> state_;
  std::array<StepRow*, AssetSetupScreenState::kSteps> steps_{};
  Gtk::Label* title_ = nullptr;
  Gtk::Label* subtitle_ = nullptr;
  Gtk::Label* error_ = nullptr;
  Gtk::Widget* wifi_ = nullptr;
  Gtk::Widget* tipCard_ = nullptr;
  Gtk::Stack* tipStack_ = nullptr;
  std::array<Gtk::Label*, 2> tipLabels_{};
  int tipShown_ = -1;
  int tipFront_ = 0;
  Gtk::Button* start_ = nullptr;
  Gtk::Button* done_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  Gtk::Button* logout_ = nullptr;
  std::optional<AssetSetupScreenState::Phase> focusedPhase_;
};

}  // namespace td
