// Start to first frame, against the demo world on the loopback fake service: td::main as the program
// runs it (session, settings, remote configuration, the root, the background work), the root shown
// in a window on the display (run under xvfb-run), timed until the window draws.
//
//   FirstFrame/signedOut   until the first frame that shows the sign-in screen
//   FirstFrame/signedIn    until the first frame of any kind (the start-up checks' progress page, or
//                          the main shell when the checks answered first: see shell_shown)
//   HomeReady              signed in: until the first frame with the main shell and the home tab's
//                          tasks drawn
//   BarFrameOverHome       then the floating bar's frame over that home tab, blur included
//
// Each start has a fresh preference store, settings file and documents folder; the process-wide
// values go back to their start. The first start in the process (fonts, theme, GTK's own caches)
// is timed once on its own and printed before the table.
#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "../tools/demo_service/world.h"
#include "auth/auth.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/task.h"
#include "fake_service/fake_service.h"
#include "frame/deep_link_service.h"
#include "frame/home_tab.h"
#include "frame/main.h"
#include "frame/main_shell.h"
#include "frame/tadarima_app.h"
#include "net/net.h"
#include "support/loop.h"
#include "ui/nav_bar.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Until { anyFrame, signInShown, homeReady };

struct Demo {
  td::fake::FakeService fake;
  demo::World world{fake};
  Demo() { demo::installAll(world); }
};

// A private home for one start: preference store, application support and documents.
struct StartDirs {
  std::filesystem::path root;
  StartDirs() {
    gchar* d = g_dir_make_tmp("td-bench-start-XXXXXX", nullptr);
    root = d;
    g_free(d);
    std::filesystem::create_directories(root / "support");
    std::filesystem::create_directories(root / "documents");
  }
  ~StartDirs() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string prefs() const { return (root / "prefs").string(); }
};

bool homeShown(td::TadarimaApp* root) {
  if (!root || root->shownView() != td::RootView::mainShell) return false;
  auto* shell = dynamic_cast<td::MainShell*>(root->homeWidget());
  return shell && shell->home().heroCard() != nullptr;
}

// One start; gives the milliseconds from calling td::main to the frame `until` asks for, or a
// negative value when it never came.
bool shellAtFrame = false;  // what the last start's timed frame showed

// `whileShown`, when given, runs after the timed frame, before the window goes.
double startOnce(bool signedIn, Until until, const std::function<void(td::TadarimaApp&)>& whileShown = nullptr) {
  shellAtFrame = false;
  StartDirs dirs;
  td::setAppSupportDirectory((dirs.root / "support").string());
  td::setDocumentsDirectory((dirs.root / "documents").string());
  const td::Prefs::Options prefs{dirs.prefs(), td::Prefs::Secrets::kOff};
  if (signedIn) {
    // The demo account after its first-run setup, with the server engine chosen (no model here).
    td::Auth auth = td::test::await(td::Auth::load(prefs));
    td::test::await(auth.save("demo-token-7", 7, "Demo Tadarima"));
    td::test::await(auth.setAssetsReady());
    std::ofstream(dirs.root / "support" / "settings.json") << R"({"engine":"server","exploreGrid":false})";
  }
  td::TadarimaAppState::resetAssetProbe();
  td::DeepLinkService::resetForTests();

  // The launcher's window exists before the application starts.
  auto window = std::make_unique<Gtk::Window>();
  window->set_default_size(1280, 720);
  window->show();
  td::test::runUntil([&] { return window->get_mapped(); }, std::chrono::seconds(5));
  td::test::drain();

  td::TadarimaApp* root = nullptr;
  std::optional<Clock::time_point> frame;
  sigc::connection drawn;
  td::MainOptions options;
  options.prefs = prefs;
  options.show = [&](td::TadarimaApp& app) {
    root = &app;
    drawn = app.signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) {
          if (frame) return false;
          const bool wanted = until == Until::anyFrame ||
                              (until == Until::signInShown && root->shownView() == td::RootView::login) ||
                              (until == Until::homeReady && homeShown(root));
          if (wanted) {
            frame = Clock::now();
            shellAtFrame = root->shownView() == td::RootView::mainShell;
          }
          return false;
        },
        true);
    window->add(app);
    app.show();
  };

  const auto t0 = Clock::now();
  auto started = td::main(std::move(options));
  td::test::runUntil([&] { return frame.has_value(); }, std::chrono::seconds(20));
  const double ms = frame ? std::chrono::duration<double, std::milli>(*frame - t0).count() : -1;

  drawn.disconnect();
  if (frame && whileShown) whileShown(*root);
  // Let the background work of main settle before the next start's reset.
  td::test::runFor(std::chrono::milliseconds(50));
  window.reset();
  td::test::drain();
  td::DeepLinkService::resetForTests();
  td::setAppSupportDirectory(std::nullopt);
  td::setDocumentsDirectory(std::nullopt);
  return ms;
}

void run(benchmark::State& state, bool signedIn, Until until) {
  double worst = 0, total = 0;
  std::int64_t n = 0, shell = 0;
  for (auto _ : state) {
    const double ms = startOnce(signedIn, until);
    if (ms < 0) {
      state.SkipWithError("the frame never came");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
    worst = std::max(worst, ms);
    total += ms;
    ++n;
    shell += shellAtFrame;
  }
  if (n > 0) {
    state.counters["mean_ms"] = total / static_cast<double>(n);
    state.counters["worst_ms"] = worst;
    // Signed in: the share of starts whose timed frame already showed the main shell.
    if (signedIn) state.counters["shell_shown"] = static_cast<double>(shell) / static_cast<double>(n);
  }
}

void BM_FirstFrame_signedOut(benchmark::State& state) { run(state, false, Until::signInShown); }
void BM_FirstFrame_signedIn(benchmark::State& state) { run(state, true, Until::anyFrame); }
void BM_HomeReady(benchmark::State& state) { run(state, true, Until::homeReady); }

// The floating bar's whole frame (backdrop of the real home tab painted at quarter resolution and
// blurred, paper, pill, items, badge, dot) as GTK draws it, over the demo account's home tab.
void BM_BarFrameOverHome(benchmark::State& state) {
  startOnce(true, Until::homeReady, [&](td::TadarimaApp& root) {
    auto* shell = dynamic_cast<td::MainShell*>(root.homeWidget());
    GtkWidget* nav = GTK_WIDGET(shell->nav().gobj());
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gtk_widget_get_allocated_width(nav),
                                                         gtk_widget_get_allocated_height(nav));
    for (auto _ : state) {
      cairo_t* cr = cairo_create(target);
      gtk_widget_draw(nav, cr);
      cairo_destroy(cr);
    }
    cairo_surface_destroy(target);
  });
}

BENCHMARK(BM_FirstFrame_signedOut)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame_signedIn)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeReady)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarFrameOverHome)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bench_start needs a display (run it under xvfb-run -a)\n");
    return 2;
  }
  Gtk::Main::init_gtkmm_internals();
  benchmark::Initialize(&argc, argv);
  // The background work's log lines (e.g. the migration's failed downloads) would fill the table.
  td::setLogSink([](const std::string&) {});
  Demo demo;
  td::setBaseUrl(demo.fake.baseUrl());
  // The first start in this process pays for the fonts, the theme and GTK's caches.
  const double cold = startOnce(true, Until::homeReady);
  std::printf("first start in the process, signed in, until the home tab is drawn: %.1f ms\n", cold);
  std::fflush(stdout);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  td::setBaseUrl(std::nullopt);
  return 0;
}
