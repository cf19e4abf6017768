#pragma once
// The application's start: session, settings and remote configuration in a fixed order, the root,
// then the background work that keeps the recogniser ready.
#include <gtkmm/widget.h>

#include <functional>
#include <optional>

#include "auth/auth.h"
#include "auth/prefs.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/settings.h"

namespace td {

class TadarimaApp;

// The work main starts without waiting, in this order. Each runs up to its first wait before the
// next starts; failures are logged, never shown.
struct BackgroundWork {
  std::function<Task<void>(Auth)> deepLinkInit;
  std::function<Task<void>(AppContext, EngineMode)> migrate;
  std::function<Task<void>(EngineMode)> warmUp;
  std::function<Task<void>()> upgradeModel;
  std::function<Task<void>()> desktopUpdateInit;
  std::function<Task<void>()> selfUpdateCheck;
  static BackgroundWork defaults();
};

struct MainOptions {
  // Where the preference store lives (nothing: the application-support directory).
  std::optional<Prefs::Options> prefs;
  // Shows the root (default: as the host's content). The root is managed: its container owns it.
  std::function<void(TadarimaApp&)> show;
  // Shows the page that stands in for the root when the preference store cannot be opened (default:
  // as the host's content). Managed like the root.
  std::function<void(Gtk::Widget&)> showFailure;
  BackgroundWork background = BackgroundWork::defaults();
};

// The command-line arguments are not read. Builds the one context the screens are handed (the
// session, the settings, the configuration, the notifiers, the URL launcher plug-in and the desktop
// share sheet). Gives the root it showed, or nullptr when the preference store could not be opened:
// the window then shows why, with "Coba lagi". A corrupt preference file is set aside under a new
// name and the start goes on signed out, with a page that says so.
Task<TadarimaApp*> main(MainOptions options = {});

// Binds the embedding's incoming links, installs the theme and registers the app fonts.
void bindToolkit();
// Links open their group's page, a screen of `context`, on the root navigator. main binds it once it
// has built the context.
void bindLinkNavigator(const AppContext& context);

}  // namespace td
