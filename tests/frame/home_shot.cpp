// Renders the main shell on its home tab, with seeded tasks from the fake service, into a PNG:
//   home_shot out.png
#include <gtkmm/offscreenwindow.h>

#include <glib/gstdio.h>
#include <cstdio>

#include "auth/auth.h"
#include "fake_service/fake_service.h"
#include "fake_service/routes/routes.h"
#include "frame/home_tab.h"
#include "frame/main_shell.h"
#include "net/net.h"
#include "notifications/notif_unread.h"
#include "shell_env.h"
#include "support/loop.h"
#include "ui/navigator.h"

using namespace td;
using fake::Json;
namespace routes = td::fake::routes;

// Exit codes: 0 when the PNG is written, 1 when cairo cannot write it, 2 when the path or the
// display is missing. The service and the session are set up before the shell is built, because
// the shell loads its tasks and unread count from them.
int main(int argc, char** argv) {
  // With no path given, the test short-circuits and GTK is not started.
  if (argc < 2 || !test::startGtk()) {
    std::fprintf(stderr, "usage: home_shot out.png (needs a display)\n");
    return 2;
  }
  fake::FakeService fake;
  routes::installDefaults(fake);
  // Set after the defaults, so this answer replaces theirs. It covers three states: a task at 40
  // percent, a failed one at 30 and a finished one at 100.
  routes::on(fake, routes::kAssignments,
             fake::json(200,
                        {{"grup",
                          Json::array({routes::tugasGroup("Tadarus Pagi",
                                                          Json::array({routes::tugasItem(11, 22, 24,
                                                                                         {{"surah_start", 2},
                                                                                          {"ayah_start", 142},
                                                                                          {"surah_end", 2},
                                                                                          {"ayah_end", 176},
                                                                                          {"persen", 40.0},
                                                                                          {"tartil_required", true}}),
                                                                       routes::tugasItem(12, 12, 12,
                                                                                         {{"status", "gagal"},
                                                                                          {"persen", 30.0},
                                                                                          {"ayah_start", 75},
                                                                                          {"ayah_end", 86}})})),
                                       routes::tugasGroup("Halaqah Subuh",
                                                          Json::array({routes::tugasItem(13, 582, 582,
                                                                                         {{"surah_start", 78},
                                                                                          {"ayah_start", 1},
                                                                                          {"surah_end", 78},
                                                                                          {"ayah_end", 30},
                                                                                          {"selesai", true},
                                                                                          {"persen", 100.0}})}))})}}));
  routes::on(fake, routes::kMeStats, fake::json(200, routes::stats({{"rank", 12}})));
  setBaseUrl(fake.baseUrl());
  // A fresh folder keeps the made-up session out of the user's own preferences.
  gchar* d = g_dir_make_tmp("td-shot-XXXXXX", nullptr);
  Auth auth = test::await(Auth::load(Prefs::Options{d, Prefs::Secrets::kOff}));
  test::await(auth.save("tok-7", 7, "Ani"));
  // Declared after auth, so it is destroyed before the session it was built from.
  AppContext context(auth);

  Gtk::OffscreenWindow window;
  ui::Navigator nav;
  window.add(nav.widget());
  window.set_default_size(1280, 720);
  // An offscreen window takes its size from what its child requests, so the default size alone
  // would not give 1280 by 720.
  nav.widget().set_size_request(1280, 720);
  window.show_all();
  MainShell* shell = nullptr;
  spawn(nav.push(ui::InstantRoute<>([&](ui::Navigator&) {
    auto s = std::make_unique<MainShell>(context, [] {});
    // The navigator takes ownership on return; this plain pointer is just for the waits below.
    shell = s.get();
    return s;
  })),
        "[shot]");
  // The shell is null until the builder has run, hence the first test. The hero card and a nonzero
  // unread count show that the answers have arrived.
  test::runUntil([&] { return shell && shell->home().heroCard() && context.signals->notifUnread.get() > 0; });
  // The other tasks' rows once their list is laid out.
  test::runUntil([&] { return !shell->home().rows().empty(); }, std::chrono::seconds(5));
  // Leaves the loop half a second to finish layout and drawing after the last row appears.
  test::runFor(std::chrono::milliseconds(500));
  // The surface matches the requested size, one pixel per unit, and starts fully transparent.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
  cairo_t* cr = cairo_create(surface);
  // Draws the whole widget tree at once, without waiting for a frame.
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr);
  cairo_destroy(cr);
  const auto status = cairo_surface_write_to_png(surface, argv[1]);
  cairo_surface_destroy(surface);
  nav.popUntilFirst();
  // Work queued by the shell runs out here, while the navigator, context and service still exist.
  test::drain();
  return status == CAIRO_STATUS_SUCCESS ? 0 : 1;
}
