#pragma once
// The first-run setup without widgets: the assigned pages' fonts, the phoneme reference and the
// speech model, in that order, with the step rows' states, the tips and a friendly cause of a
// failure. The screen owns it through a shared pointer and is its host; a run that outlives the
// screen finishes on its own copy and only stops redrawing.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/models/assignments.h"
#include "auth/auth.h"
#include "core/scheduler.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/screen_host.h"

namespace td {

// The view's side of the setup.
class AssetSetupHost : public ui::ScreenHost {
public:
  // The service refused the session: back to the sign-in.
  virtual void logout() = 0;
};

class AssetSetupScreenState : public std::enable_shared_from_this<AssetSetupScreenState> {
public:
  enum class Phase { intro, downloading, done, error };
  enum class StepState { pending, active, done, failed, later };

  static constexpr int kSteps = 3;
  static constexpr Millis kAssignmentsLimit{30000};
  static constexpr Millis kFontLimit{30000};
  static constexpr Millis kTokensLimit{120000};
  static constexpr Millis kTipEvery{6000};
  static const std::array<const char*, kSteps> kStepTitles;
  static const std::array<const char*, 16> kTips;

  // The engine it sets and saves, and whether the server may stand in, come with `context`.
  static std::shared_ptr<AssetSetupScreenState> create(AppContext context, AssetSetupHost& host);

  // The setup. Started by "Unduh sekarang" and "Coba lagi"; a call while one runs does nothing.
  Task<void> run();
  StepState stateOf(int step) const;
  static std::string friendlyCause(const std::exception_ptr& error);
  void startTips();
  void stopTips();
  // The screen is gone: the host is let go, no tips; a run under way goes on as the setup says.
  void dispose();
  bool shown() const { return host_ && host_->shown(); }

  // Every page of the tasks whose range lies within 1..604 (end not before start), once, ascending.
  static std::vector<int> pagesOf(const std::vector<api::TugasGroup>& groups);

  // What the view shows.
  std::string title() const;
  std::string subtitle() const;
  // The detail at a step row's end ("" for none) and its bar (shown only while active; nullopt
  // value draws a bar without a value).
  std::string detailOf(int step) const;
  std::optional<double> barValueOf(int step) const;

  Phase phase = Phase::intro;
  std::optional<double> progress;
  std::optional<std::string> errorText;
  int step = 0;
  std::string fontsDetail;
  std::string modelDetail;
  int tipIndex = 0;
  bool tipsRunning() const { return tipTimer_.has_value(); }

private:
  AssetSetupScreenState(AppContext context, AssetSetupHost& host);
  void redraw();
  void scheduleTip();
  Task<void> fail(std::exception_ptr error);

  AppContext context_;
  AssetSetupHost* host_;  // none once disposed
  bool running_ = false;
  std::optional<Timer> tipTimer_;
};

std::string toString(AssetSetupScreenState::StepState s);

}  // namespace td
