#pragma once
// The application's start: session, settings and remote configuration in a fixed order, the root,
// then the background work that keeps the recogniser ready.
#include <gtkmm/widget.h>

#include <functional>
#include <optional>

#include "auth/auth.h"
#include "auth/prefs.h"
#include "core/task.h"
#include "frame/settings.h"

namespace td {

class TadarimaApp;

// The work main starts without waiting, in this order. Each runs up to its first wait before the
// next starts; failures are logged, never shown.
struct BackgroundWork {
  std::function<Task<void>(Auth)> deepLinkInit;
  std::function<Task<void>(Auth, EngineMode)> migrate;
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

// The command-line arguments are not read. Gives the root it showed, or nullptr when the preference
// store could not be opened: the window then shows why, with "Coba lagi". A corrupt preference file
// is set aside under a new name and the start goes on signed out, with a page that says so.
Task<TadarimaApp*> main(MainOptions options = {});

// Binds the embedding's plug-ins (URL launcher, incoming links) and the link navigator, installs the
// theme and registers the app fonts.
void bindToolkit();

}  // namespace td
