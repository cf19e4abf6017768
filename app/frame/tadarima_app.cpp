/*
 * Decides which root screen the user sees and swaps it in. TadarimaAppState::home() picks the view
 * from the forced update, the session and the start-up checks, and starts those checks when a
 * signed-in user has no run yet. A finished run calls back through onRebuild to
 * TadarimaApp::build(), which asks home() again and replaces the screen only if needed. Retry and
 * logout work by clearing the stored runs and rebuilding. Two background tasks at the end load the
 * on-device engine and move server users over to it.
 */
#include "frame/tadarima_app.h"

#include <gtkmm/spinner.h>

#include <chrono>
#include <utility>

#include "account/login_screen.h"
#include "account/profile_gate_screen.h"
#include "alignment/inference.h"
#include "alignment/model_store.h"
#include "alignment/mushaf_tokens.h"
#include "api/profile.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/scheduler.h"
#include "frame/deep_link_service.h"
#include "frame/force_update_screen.h"
#include "frame/main_shell.h"
#include "frame/startup_views.h"
#include "mushaf/asset_setup_screen.h"
#include "notifications/notif_unread.h"
#include "notifications/push_service.h"
#include "ui/keys.h"
#include "ui/on_screen.h"
#include "ui/settings.h"

namespace td {

// ---- Asset probe ----

namespace {
TadarimaAppState::AssetProbe defaultProbe() {
  return {[] { return ModelStore::isReady(); },
          []() -> Task<bool> {
            auto tokens = co_await MushafTokens::loadCached();
            co_return tokens.has_value();
          }};
}
}  // namespace

// Handed out by reference, so an assignment replaces the probe for the whole process until
// resetAssetProbe(). assetsReady() takes a copy before it waits.
TadarimaAppState::AssetProbe& TadarimaAppState::assetProbe() {
  static AssetProbe probe = defaultProbe();
  return probe;
}
void TadarimaAppState::resetAssetProbe() { assetProbe() = defaultProbe(); }

// ---- State ----

TadarimaAppState::TadarimaAppState(AppContext context, std::optional<AppConfig> config, bool forceUpdate)
    : context_(std::move(context)), config_(std::move(config)), forceUpdate_(forceUpdate) {
  if (!context_.linkOpener)
    context_.linkOpener = [](std::string address) { return DeepLinkService::openInternal(std::move(address)); };
}

TadarimaAppState::~TadarimaAppState() { onRebuild = nullptr; }

// Takes finished runs only. The error is tested first because a failed run has no value to read. A
// missing profile leads to the shell, not to the gate.
RootView TadarimaAppState::viewOf(const Run& run) {
  if (run.error) return RootView::error;
  if (!run.value->ready) return RootView::assetSetup;
  if (run.value->profile && ProfileGateScreen::isNeeded(*run.value->profile, run.value->methods))
    return RootView::profileGate;
  return RootView::mainShell;
}

// The order is the precedence: forced update, login, then the checks. This is not a plain getter,
// as it starts a run when none is stored. While a new run waits, the previous result stays on
// view, and progress shows only when there is none.
RootView TadarimaAppState::home() {
  if (forceUpdate_ && config_) return RootView::forceUpdate;
  if (!auth().isLoggedIn()) return RootView::login;
  if (!startupFuture_) {
    const auto id = ++nextRun_;
    // Stored before the spawn, since runChecks() looks for its id here and may finish within that
    // call.
    startupFuture_ = Run{id};
    ++checkRuns_;
    // The checks may finish before their first wait; this build reads their result below.
    building_ = true;
    spawn(runChecks(id), "[startup]");
    building_ = false;
  }
  if (startupFuture_->done) return viewOf(*startupFuture_);
  if (previous_) return viewOf(*previous_);
  return RootView::progress;
}

// Picks the run as home() does: the current one once done, else the previous one. Null when there
// is no such run or it failed.
const Startup* TadarimaAppState::shownResult() const {
  const Run* run = startupFuture_ && startupFuture_->done ? &*startupFuture_ : previous_ ? &*previous_ : nullptr;
  return run && run->value ? &*run->value : nullptr;
}

std::exception_ptr TadarimaAppState::shownError() const {
  const Run* run = startupFuture_ && startupFuture_->done ? &*startupFuture_ : previous_ ? &*previous_ : nullptr;
  return run ? run->error : nullptr;
}

std::uint64_t TadarimaAppState::resultGeneration() const { return finished_; }

// Example: run 1 still waits when retry() clears it and home() starts run 2. When run 1 ends, its
// id 1 differs from the stored 2, so neither the view nor the generation changes.
Task<void> TadarimaAppState::runChecks(std::uint64_t id) {
  auto weak = live_.weak();
  Run result{id, true};
  result.error = co_await attempt(startup(), result.value);
  if (!weak) co_return;
  // A result of checks that a logout or a newer retry replaced is dropped.
  if (!startupFuture_ || startupFuture_->id != id) co_return;
  *startupFuture_ = result;
  previous_ = result;
  ++finished_;
  if (!building_) rebuild();
}

void TadarimaAppState::rebuild() {
  if (onRebuild) onRebuild();
}

// Keeps previous_, so the old screen stays up while the rebuild starts a new run through home().
void TadarimaAppState::retry() {
  startupFuture_.reset();
  rebuild();
}

Task<Startup> TadarimaAppState::startup() {
  Auth auth = context_.auth;  // the state may go while the checks wait
  const bool ready = co_await assetsReady();
  if (!ready) {
    Startup fixed;  // not ready, no profile, both methods offered
    co_return fixed;
  }
  auto methods = share(api::fetchAuthMethods());
  std::optional<api::Profile> profile;
  try {
    profile = co_await api::fetchProfile(auth);
  } catch (...) {
    profile.reset();  // a lapsed session too: the shell handles it
  }
  // Awaited outside the try: a failure here ends the run with an error, whereas a failed profile
  // only leaves the profile empty.
  const api::AuthMethods offered = co_await methods;
  Startup result;
  result.ready = true;
  result.profile = std::move(profile);
  result.methods = offered;
  co_return result;
}

// False leads to asset setup, an exception to the error view. With the server engine chosen and
// fallback allowed, nothing is probed. Otherwise a missing model or token set gives false even if
// fallback is allowed; only a probe that throws makes use of the fallback.
Task<bool> TadarimaAppState::assetsReady() {
  const AppContext context = context_;  // the state may go while the probe waits
  if (!context.auth.assetsReady()) co_return false;
  const bool fallback = context.config->allowServerFallback;
  if (context.settings->engine == EngineMode::onDevice || !fallback) {
    const AssetProbe probe = assetProbe();
    std::exception_ptr failure;
    try {
      if (!probe.modelReady()) co_return false;
      const bool tokens = co_await probe.tokensLoad();
      if (!tokens) co_return false;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (!fallback) std::rethrow_exception(failure);
      logLine("[startup]", "cek aset on-device gagal → pakai mesin server: " + errorText(failure));
      context.settings->engine = EngineMode::server;  // for this run only
    }
  }
  co_return true;
}

Task<void> TadarimaAppState::logout() {
  // A second logout while one runs just waits for the first to complete.
  if (loggingOut_) {
    auto running = loggingOut_->future();
    co_await running;
    co_return;
  }
  // Without a session there is nothing to end, unless the root still shows a signed-in screen (an
  // account deletion ends the session itself): that screen goes as after a sign-out.
  const bool session = auth().isLoggedIn();
  if (!session && !startupFuture_ && !previous_) co_return;
  Completer<> done;
  loggingOut_ = done;
  auto weak = live_.weak();
  const AppContext context = context_;
  Auth auth = context.auth;
  if (session) {
    // The header is read here, before auth.logout() ends the session it belongs to.
    spawn(PushService::unregister(auth.authHeader()), "[logout]");
    try {
      co_await auth.logout();
    } catch (const std::exception& e) {
      logLine("[logout]", std::string("sesi belum terhapus semua: ") + e.what());
    }
  }
  // The next account never sees this one's figures.
  context.lastStats->reset();
  resetNotifUnread(*context.signals);
  // The state may have gone during the wait; the steps outside this block use only locals and
  // globals. Clearing previous_ keeps the next sign-in from showing the last account's result.
  if (weak) {
    startupFuture_.reset();
    previous_.reset();
    loggingOut_.reset();
    rebuild();
  }
  // Comes after the rebuild, so that the pages taken off uncover the new root and not the old one.
  if (auto* nav = ui::navigatorKey.currentState()) nav->popUntilFirst();
  done.complete();
}

std::function<void()> TadarimaAppState::logoutCallback() {
  // Screens keep this callback, so it checks that the state is still there before it starts the
  // task.
  return [this, weak = live_.weak()] {
    if (weak) spawn(logout(), "[logout]");
  };
}

// ---- View ----

TadarimaApp::TadarimaApp(AppContext context, std::optional<AppConfig> config, bool forceUpdate)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      state_(std::move(context), std::move(config), forceUpdate),
      navigator_(&ui::navigatorKey) {
  get_style_context()->add_class("td-canvas");
  pack_start(navigator_.widget(), Gtk::PACK_EXPAND_WIDGET);
  // This route stays at the bottom for good; logout and closing the window pop down to it. The
  // navigator gets the stack and home_ only borrows it. Until the builder has run, build() returns
  // without showing anything.
  spawn(navigator_.push(ui::InstantRoute<>([this](ui::Navigator&) {
    auto stack = std::make_unique<Gtk::Stack>();
    stack->set_transition_duration(kFadeMs);
    stack->set_hhomogeneous(false);
    stack->set_vhomogeneous(false);
    home_ = stack.get();
    return stack;
  })),
        "[root]");
  state_.onRebuild = [this] { build(); };
  build();
  show_all();
  ui::afterShownOnScreen(*this, [this, weak = live_.weak()] {
    if (!weak) return;
    onScreen_ = true;
    build();  // what the checks found meanwhile
  });
}

TadarimaApp::~TadarimaApp() {
  // First cut the ways back into build() and the posted cleanup, then take the screens out of the
  // stack before their owners in children_ delete them.
  state_.onRebuild = nullptr;
  live_.kill();
  for (auto& child : children_) {
    if (home_ && child->get_parent()) home_->remove(*child);
  }
  children_.clear();
  retired_.clear();
}

// Expects the view home() has just given: forceUpdate implies a config, and profileGate implies a
// finished result with a profile, so both are read without a test.
std::unique_ptr<Gtk::Widget> TadarimaApp::makeScreen(RootView view) {
  const AppContext& context = state_.context();
  Auth& auth = state_.auth();
  switch (view) {
    case RootView::forceUpdate: return std::make_unique<ForceUpdateScreen>(*state_.config(), context.urlOpener);
    case RootView::login: return std::make_unique<LoginScreen>(context, [this] { build(); });
    case RootView::progress: return std::make_unique<StartupProgressView>();
    case RootView::error:
      return std::make_unique<StartupErrorView>(
          errorText(state_.shownError()), [this] { state_.retry(); }, state_.logoutCallback());
    case RootView::assetSetup:
      return std::make_unique<AssetSetupScreen>(
          context, [this] { state_.retry(); }, state_.logoutCallback());
    case RootView::profileGate: {
      const Startup* s = state_.shownResult();
      return std::make_unique<ProfileGateScreen>(
          auth, *s->profile, s->methods, [this] { state_.retry(); }, state_.logoutCallback());
    }
    case RootView::mainShell: return std::make_unique<MainShell>(context, state_.logoutCallback());
  }
  return nullptr;
}

void TadarimaApp::build() {
  if (!home_) return;
  const RootView view = state_.home();
  // Once progress is up, it stays until the root is on screen, even if the checks end sooner. The
  // callback set in the constructor then builds again and shows their result.
  if (!onScreen_ && hasShown_ && shown_ == RootView::progress && view != RootView::progress) return;
  const bool signedIn = state_.auth().isLoggedIn();
  const auto generation = state_.resultGeneration();
  // The same kind of screen stays (its state with it); a new gate or error result starts afresh.
  const bool fresh = (view == RootView::profileGate || view == RootView::error) && generation != shownGeneration_;
  if (hasShown_ && view == shown_ && !fresh) return;

  // Fades only when the session begins or ends, as from login to progress; progress to the main
  // shell changes at once.
  const bool fade = hasShown_ && signedIn != shownSignedIn_;
  auto screen = makeScreen(view);
  Gtk::Widget* widget = screen.get();
  // The old screen is still in the stack at this point, so each child needs a name of its own. The
  // new one must be visible before the stack will switch to it.
  const std::string name = "screen" + std::to_string(++childSerial_);
  home_->add(*widget, name);
  widget->show();
  home_->set_visible_child(name, fade ? Gtk::STACK_TRANSITION_TYPE_CROSSFADE : Gtk::STACK_TRANSITION_TYPE_NONE);
  // Typing goes to the new screen's first field, not to a button the window fell on; without a
  // field the keyboard still lands on the screen (its first control).
  ui::focusFirstControlWhenShown(*widget);
  children_.push_back(std::move(screen));

  // The old screen goes on idle: it may be the one whose callback brought us here.
  if (current_) {
    Gtk::Widget* old = current_;
    for (auto it = children_.begin(); it != children_.end(); ++it) {
      if (it->get() == old) {
        retired_.push_back(std::move(*it));
        children_.erase(it);
        break;
      }
    }
    // Several builds may come before the idle runs; the first callback then clears all the retired
    // screens and the later ones find the list empty.
    postIdle([this, weak = live_.weak()] {
      if (!weak) return;
      for (auto& w : retired_)
        if (w->get_parent()) home_->remove(*w);
      retired_.clear();
    });
  }
  current_ = widget;
  shown_ = view;
  shownSignedIn_ = signedIn;
  shownGeneration_ = generation;
  hasShown_ = true;
}

// ---- Background work ----

Task<void> warmUpOnDeviceEngine(EngineMode engine) {
  // Loads only a model that is already there and starts no download itself. A failure is logged,
  // and the start goes on without a loaded engine.
  if (engine != EngineMode::onDevice) co_return;
  try {
    const std::string path = ModelStore::file();
    logLine("[warmup]", "tahap-1 path OK: " + path);
    if (!ModelStore::isReady()) {
      logLine("[warmup]", "tahap-2 model belum ada — lewati");
      co_return;
    }
    logLine("[warmup]", "tahap-2 model ada, mulai muat ORT");
    const auto started = std::chrono::steady_clock::now();
    co_await Inference::i().load(path);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    logLine("[warmup]", "mesin on-device siap dalam " + std::to_string(ms) + "ms");
  } catch (const std::exception& e) {
    logLine("[warmup]", std::string("mesin on-device belum bisa disiapkan: ") + e.what());
  }
}

// Does nothing when signed out or already on-device. If either the model or the tokens are
// missing, both the download and the ensure step run before the switch.
Task<void> migrateToOnDeviceInBackground(AppContext context, EngineMode engine) {
  if (!context.auth.isLoggedIn() || engine == EngineMode::onDevice) co_return;
  Settings& settings = *context.settings;
  const EngineMode before = settings.engine;
  bool switched = false;
  try {
    bool present = false;
    if (ModelStore::isReady()) {
      auto tokens = co_await MushafTokens::loadCached();
      present = tokens.has_value();
    }
    if (!present) {
      co_await MushafTokens::download(baseUrl());
      co_await ModelStore::ensure();
    }
    // Set before save(), which writes the values current at that moment. If the save then throws,
    // `switched` is true and the old engine is put back; if a download throws, the setting was
    // never touched.
    settings.engine = EngineMode::onDevice;
    switched = true;
    co_await settings.save();
    if (!present) logLine("[migrate]", "on-device siap → engine di-switch (sesi berikutnya)");
  } catch (const std::exception& e) {
    // The setting stays as it was; the next start tries again.
    if (switched) settings.engine = before;
    logLine("[migrate]", std::string("unduh model latar belum selesai: ") + e.what());
  }
}

}  // namespace td
