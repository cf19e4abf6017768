#include "frame/main.h"

#include "alignment/model_store.h"
#include "api/app_config.h"
#include "auth/corrupt_prefs.h"
#include "core/errors.h"
#include "core/host_access.h"
#include "core/log.h"
#include "core/scheduler.h"
#include "frame/auto_update.h"
#include "frame/deep_link_service.h"
#include "frame/quit_guard.h"
#include "frame/startup_views.h"
#include "frame/tadarima_app.h"
#include "groups/group_detail_screen.h"
#include "mushaf/pending_coverage.h"
#include "net/net.h"
#include "ui/fonts.h"
#include "ui/on_screen.h"
#include "ui/share_sheet.h"
#include "ui/theme.h"
#include "ui/url_opener.h"

namespace td {

BackgroundWork BackgroundWork::defaults() {
  BackgroundWork w;
  w.deepLinkInit = [](Auth auth) { return DeepLinkService::init(std::move(auth)); };
  w.migrate = [](AppContext context, EngineMode engine) {
    return migrateToOnDeviceInBackground(std::move(context), engine);
  };
  w.warmUp = [](EngineMode engine) { return warmUpOnDeviceEngine(engine); };
  w.upgradeModel = [] { return ModelStore::upgradeInBackground(); };
  w.desktopUpdateInit = [] { return DesktopAutoUpdate::init(); };
  w.selfUpdateCheck = [] { return LinuxAutoUpdate::checkInBackground(); };
  return w;
}

void bindToolkit() {
  static bool done = false;
  if (done) return;
  done = true;
  AppTheme::install();
  ui::registerStartAppFonts();
  if (auto* host = appHost()) guardQuit(gtk_widget_get_toplevel(host->view()));
  if (auto* plugins = appPlugins()) DeepLinkService::setLinkSource(plugins->gtkIntegration());
}

void bindLinkNavigator(const AppContext& context) {
  // The page opens with the session the link service holds, which is the context's own.
  DeepLinkService::setNavigator(rootLinkNavigator([context](const Auth&, std::int64_t groupId) {
    return std::unique_ptr<Gtk::Widget>(std::make_unique<GroupDetailScreen>(context, groupId));
  }));
}

namespace {

// The one context of the run, for the session just opened.
AppContext startContext(Auth auth) {
  AppContext context(std::move(auth));
  auto* plugins = appPlugins();
  embed::UrlLauncher* launcher = plugins ? plugins->urlLauncher() : nullptr;
  context.urlOpener = [launcher](const std::string& url) { return openUrl(launcher, url); };
  context.share = std::make_shared<ui::DesktopShareSheet>();
  return context;
}

template <typename Start>
void startInBackground(const char* prefix, Start&& start) {
  try {
    spawn(start(), prefix);
  } catch (const std::exception& e) {
    logLine(prefix, e.what());
  }
}

Task<Auth> loadAuth(const std::optional<Prefs::Options>& prefs) {
  if (prefs) co_return co_await Auth::load(*prefs);
  co_return co_await Auth::load();
}

// The session store, or nothing with `failure` set. A corrupt file is renamed (`setAside` gets its
// new path) and the store opened again, empty: nothing of the file is lost, and no start stays
// hidden behind it.
Task<std::optional<Auth>> openSession(std::optional<Prefs::Options> prefs, std::optional<std::string>& setAside,
                                      std::exception_ptr& failure) {
  std::optional<std::string> corrupt;
  try {
    co_return co_await loadAuth(prefs);
  } catch (const CorruptPrefsFile& e) {
    corrupt = e.path();
    logLine("[startup]", e.message());
  } catch (...) {
    failure = std::current_exception();
    co_return std::nullopt;
  }
  try {
    setAside = setAsideCorruptPrefs(*corrupt);
    logLine("[startup]", "berkas pengaturan disisihkan: " + *setAside);
    co_return co_await loadAuth(prefs);
  } catch (...) {
    failure = std::current_exception();
  }
  co_return std::nullopt;
}

// The error page in place of the root; "Coba lagi" runs the start again.
void showStoreFailure(const MainOptions& options, std::exception_ptr failure) {
  auto retry = [options] {
    // On idle: the new start replaces this page, whose button is still being pressed.
    postIdle([options] { spawn(main(options), "[startup]"); });
  };
  auto* page = Gtk::manage(new StartupErrorView(errorText(failure), retry, nullptr));
  if (options.showFailure) {
    options.showFailure(*page);
  } else if (auto* host = appHost()) {
    host->setRoot(GTK_WIDGET(page->gobj()));
  }
}

}  // namespace

Task<TadarimaApp*> main(MainOptions options) {
  std::optional<std::string> setAside;
  std::exception_ptr failure;
  // Under way while the toolkit binds (the Secret Service answers meanwhile); awaited in its place.
  Task<std::optional<Auth>> session = openSession(options.prefs, setAside, failure);
  bindToolkit();
  // The model downloads from the service the shared client talks to.
  ModelStore::setBaseUrlSource([] { return baseUrl(); });
  // Under way while the session and the settings load; awaited in its place below.
  Task<HttpResponse> configAnswer = AppConfig::request();
  std::optional<Auth> loaded = co_await session;
  if (!loaded) {
    logLine("[startup]", "penyimpanan pengaturan tidak bisa dibuka: " + errorText(failure));
    showStoreFailure(options, failure);
    co_return nullptr;
  }
  Auth auth = *loaded;
  const AppContext context = startContext(auth);
  co_await context.settings->load();
  // The migration and the warm-up see the engine as the settings file left it.
  const EngineMode engineAtStart = context.settings->engine;
  std::optional<AppConfig> config = co_await AppConfig::fetch(auth.sharedPrefs(), context.config,
                                                              std::move(configAnswer));
  if (config) context.config->allowServerFallback = config->allowServerFallback;
  const bool forceUpdate = isUpdateForced(config, appBuild);
  bindLinkNavigator(context);

  auto* root = Gtk::manage(new TadarimaApp(context, config, forceUpdate));
  if (options.show) {
    options.show(*root);
  } else if (auto* host = appHost()) {
    host->setRoot(GTK_WIDGET(root->gobj()));
  }

  PendingCoverage::sendAfterFirstFrame(*root, context);
  ui::registerLateAppFontsAfterDraw(GTK_WIDGET(root->gobj()));

  if (setAside) {
    const std::string text = std::string(StartupNoticeView::kCorruptPrefs) + *setAside + "\n" +
                             StartupNoticeView::kSignInAgain;
    spawn(root->navigator().push(
              ui::InstantRoute<>([text](ui::Navigator&) { return std::make_unique<StartupNoticeView>(text); })),
          "[startup]");
  }

  // Once the first frame is on the screen: their threads and downloads would hold it up.
  ui::afterShownOnScreen(*root, [bg = options.background, auth, context, engineAtStart] {
    startInBackground("[deeplink]", [&] { return bg.deepLinkInit(auth); });
    startInBackground("[migrate]", [&] { return bg.migrate(context, engineAtStart); });
    startInBackground("[warmup]", [&] { return bg.warmUp(engineAtStart); });
    startInBackground("[model]", [&] { return bg.upgradeModel(); });
    startInBackground("[desktop_update]", [&] { return bg.desktopUpdateInit(); });
    startInBackground("[linux_update]", [&] { return bg.selfUpdateCheck(); });
  });
  co_return root;
}

}  // namespace td
