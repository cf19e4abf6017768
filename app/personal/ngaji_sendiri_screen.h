/*
 * Declares the widget side of the personal reading screen. Calls run both ways: the widget owns a
 * NgajiSendiriScreenState, and that state calls back through the private NgajiSendiriHost
 * overrides whenever a load, the reminder or a dialog needs the view. What is on display is kept
 * as plain widget pointers, which the public getters hand out as they stand.
 */
#pragma once
// Personal reading ("Ngaji Sendiri"): the current cycle with "Lanjutkan", the target, the reminder
// and the finished khatams. A thin view over NgajiSendiriScreenState.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

#include <memory>
#include <vector>

#include "core/liveness.h"
#include "personal/ngaji_sendiri_state.h"
#include "ui/app_context.h"
#include "ui/kit.h"
#include "ui/screen_context.h"

namespace td {

// The host base is private, so only the class itself can pass this object to the state as its
// host, and outside callers cannot reach rebuild() or the pickers.
class NgajiSendiriScreen : public Gtk::Box, private NgajiSendiriHost {
public:
  explicit NgajiSendiriScreen(const AppContext& app);
  ~NgajiSendiriScreen() override;

  NgajiSendiriScreenState& state() { return *state_; }
  // What is shown now (nullptr / empty where absent).
  bool spinnerShown() const { return spinner_; }
  Gtk::Label* errorLabel() const { return error_; }
  Gtk::Button* retryButton() const { return retry_; }
  Gtk::Button* continueButton() const { return continue_; }
  Gtk::Label* continueLabel() const { return continueLabel_; }
  const std::vector<ui::TdStatBox*>& statBoxes() const { return stats_; }
  Gtk::Label* targetTitle() const { return targetTitle_; }
  Gtk::Button* targetButton() const { return targetButton_; }
  Gtk::Switch* reminderSwitch() const { return switch_; }
  bool reminderPending() const { return reminderPending_; }
  // The chips under the switch, in order (each a button; a slot's is its delete mark).
  const std::vector<Gtk::Button*>& chipButtons() const { return chips_; }
  ui::TdSectionHead* historyHead() const { return historyHead_; }
  const std::vector<ui::TdRow*>& historyRows() const { return historyRows_; }
  Gtk::Label* historyEmpty() const { return historyEmpty_; }
  Gtk::ScrolledWindow* scroll() const { return scroll_; }

private:
  // NgajiSendiriHost
  bool shown() const override;
  void rebuild() override;
  void reminderChanged() override;
  Task<void> openReading(api::NgajiSendiri ngaji) override;
  // An empty result means no choice: the state then saves nothing.
  Task<std::optional<api::NgajiTarget>> pickTarget(api::NgajiTarget current) override;
  Task<std::optional<std::string>> pickTime(std::string initial) override;
  void showMessage(std::string text) override;
  // Follows rebuild() for the same load, and only while shown() holds.
  void loaded(const api::NgajiSendiri& ngaji) override;

  Gtk::Widget* buildList(const api::NgajiSendiri& ngaji);
  Gtk::Widget* progressCard(const api::NgajiSendiri& ngaji);
  Gtk::Widget* targetCard(const api::NgajiSendiri& ngaji);
  void fillReminder();
  // Pairs the widget with a weak mark from live_, so that work outlasting the screen has something
  // to test before it uses the pointer.
  ScreenContext context() { return ScreenContext{this, live_.weak()}; }

  AppContext app_;
  // Refers back to this object as its host; as a member it is destroyed before the host base is.
  std::unique_ptr<NgajiSendiriScreenState> state_;
  Gtk::Box* body_ = nullptr;
  Gtk::Box* reminderSlot_ = nullptr;
  bool spinner_ = false;
  // The widget pointers here own nothing, so whatever drops the widgets must reset them too, or
  // the getters return dangling pointers.
  Gtk::Label* error_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  Gtk::Button* continue_ = nullptr;
  Gtk::Label* continueLabel_ = nullptr;
  std::vector<ui::TdStatBox*> stats_;
  Gtk::Label* targetTitle_ = nullptr;
  Gtk::Button* targetButton_ = nullptr;
  Gtk::Switch* switch_ = nullptr;
  bool reminderPending_ = false;
  std::vector<Gtk::Button*> chips_;
  ui::TdSectionHead* historyHead_ = nullptr;
  std::vector<ui::TdRow*> historyRows_;
  Gtk::Label* historyEmpty_ = nullptr;
  Gtk::ScrolledWindow* scroll_ = nullptr;
  bool building_ = false;
  LiveToken live_;
};

}  // namespace td
