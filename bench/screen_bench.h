#pragma once
// What the screens' benchmarks start from: GTK as the program starts it, and a signed-in user.
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <string>

#include "auth/auth.h"
#include "support/loop.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace td::bench {

// GTK, gtkmm, the theme and the fonts, with animations off so that every run draws the same
// frames. False without a display.
inline bool startScreens() {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  Gtk::Main::init_gtkmm_internals();
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  AppTheme::install();
  ui::registerAppFonts();
  return true;
}

// User 7, "Ani", signed in with its files in `dir`.
inline Auth signedIn(const std::string& dir) {
  auto auth = test::await(Auth::load(Prefs::Options{dir, Prefs::Secrets::kOff}));
  test::await(auth.save("tok-7", 7, "Ani"));
  return auth;
}

}  // namespace td::bench
