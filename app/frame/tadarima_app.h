#pragma once
// The root element: it chooses what the user sees first (forced update, sign-in, first-run asset
// setup, profile completion or the main shell), shows the waiting and start-up error views, and owns
// the application-wide logout that every signed-in screen receives as its onLogout.
#include <gtkmm/box.h>
#include <gtkmm/stack.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/app_config.h"
#include "api/models/profile.h"
#include "auth/auth.h"
#include "core/completer.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/settings.h"

namespace td {

// The result of the start-up checks.
struct Startup {
  bool ready = false;
  std::optional<api::Profile> profile;  // absent when its request failed
  api::AuthMethods methods;
};

// What the root shows.
enum class RootView { forceUpdate, login, progress, error, assetSetup, profileGate, mainShell };

class TadarimaAppState {
public:
  // How the asset check looks at the on-device files (the model store and the phoneme tokens by
  // default; tests replace it).
  struct AssetProbe {
    std::function<bool()> modelReady;
    std::function<Task<bool>()> tokensLoad;
  };
  static AssetProbe& assetProbe();
  static void resetAssetProbe();

  // `context`: the one main built, handed down to every screen the root shows.
  TadarimaAppState(AppContext context, std::optional<AppConfig> config, bool forceUpdate);
  ~TadarimaAppState();
  TadarimaAppState(const TadarimaAppState&) = delete;
  TadarimaAppState& operator=(const TadarimaAppState&) = delete;

  // Asked to build the root again (the view sets it).
  std::function<void()> onRebuild;

  // The first-screen choice of this build; starts the checks when no result is cached.
  RootView home();
  // The result behind the view home() chose (the earlier one while a rerun goes on).
  const Startup* shownResult() const;
  std::exception_ptr shownError() const;
  // A counter of finished check runs, so a view can tell a fresh result from the one it shows.
  std::uint64_t resultGeneration() const;

  // Drops the cached result and builds again: "Coba lagi", and the completion of the asset setup
  // and of the profile gate.
  void retry();
  // The application-wide logout. Several screens may answer one expired session at once: a call
  // while one runs joins it, and a call without a session does nothing.
  Task<void> logout();
  // For onLogout callbacks: starts the logout without waiting.
  std::function<void()> logoutCallback();

  // The start-up checks and the asset check.
  Task<Startup> startup();
  Task<bool> assetsReady();

  Auth& auth() { return context_.auth; }
  const AppContext& context() const { return context_; }
  const std::optional<AppConfig>& config() const { return config_; }
  bool forceUpdate() const { return forceUpdate_; }
  // Check runs started so far (tests: repeated builds start none).
  int checkRuns() const { return checkRuns_; }

private:
  struct Run {
    std::uint64_t id = 0;
    bool done = false;
    std::optional<Startup> value;
    std::exception_ptr error;
  };
  Task<void> runChecks(std::uint64_t id);
  void rebuild();
  static RootView viewOf(const Run& run);

  AppContext context_;
  std::optional<AppConfig> config_;
  bool forceUpdate_;
  std::optional<Run> startupFuture_;  // the pending or finished checks
  std::optional<Run> previous_;       // the last finished result, kept on screen during a rerun
  std::uint64_t nextRun_ = 0;
  std::uint64_t finished_ = 0;
  int checkRuns_ = 0;
  bool building_ = false;
  std::optional<Completer<>> loggingOut_;
  LiveToken live_;
};

// The root widget: the root navigator (navigatorKey) whose first page holds the first screen.
class TadarimaApp : public Gtk::Box {
public:
  TadarimaApp(AppContext context, std::optional<AppConfig> config, bool forceUpdate);
  ~TadarimaApp() override;

  TadarimaAppState& state() { return state_; }
  const AppContext& context() const { return state_.context(); }
  ui::Navigator& navigator() { return navigator_; }
  RootView shownView() const { return shown_; }
  // The first screen on show (the root's home), or nullptr.
  Gtk::Widget* homeWidget() const { return current_; }

  // The cross-fade between signed-out and signed-in screens.
  static constexpr int kFadeMs = 320;

private:
  void build();
  std::unique_ptr<Gtk::Widget> makeScreen(RootView view);

  TadarimaAppState state_;
  ui::Navigator navigator_;
  Gtk::Stack* home_ = nullptr;  // the navigator's first page
  Gtk::Widget* current_ = nullptr;
  RootView shown_ = RootView::progress;
  bool shownSignedIn_ = false;
  std::uint64_t shownGeneration_ = 0;
  bool hasShown_ = false;
  // The progress page stays until it has been on the screen: the checks' result, with the main
  // shell it may build, must not hold up the first frame.
  bool onScreen_ = false;
  std::uint64_t childSerial_ = 0;
  std::vector<std::unique_ptr<Gtk::Widget>> children_;  // the screen on show
  std::vector<std::unique_ptr<Gtk::Widget>> retired_;   // replaced, removed on idle
  LiveToken live_;
};

// Background work that main starts. Each takes the engine as given (main passes the value the
// settings file left, before the asset check can change it); results are ignored, failures logged.
Task<void> warmUpOnDeviceEngine(EngineMode engine);
// Switches `context.settings` to the on-device engine and saves them once its files are in place.
Task<void> migrateToOnDeviceInBackground(AppContext context, EngineMode engine);

}  // namespace td
