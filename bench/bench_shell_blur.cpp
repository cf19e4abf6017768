// What the floating bar's backdrop costs per frame, in two parts:
//   - the blur alone: the area behind a 1280-wide window's bar (with the blur margin) painted at
//     quarter resolution, then blurred with sigma 20 (5 at that scale), on a stand-in content;
//   - the real shell in a 1280 × 720 window, on each of its four tabs with rows running under the bar:
//     the tab's column scrolled by a step per frame, top to end and back, timing every frame (the
//     frame clock's before-paint to after-paint) and, inside it, the bar's own paint (what lies behind
//     it painted again, blurred, and the bar over it).
// The shell's answers are served by a forked child, so no serving runs on the measured main loop.
//
// Run on a display with a window manager, as on a desktop:
//   bench/on_desktop.sh build/release/bin/bench_shell_blur
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "auth/auth.h"
#include "fake_service/fake_service.h"
#include "fake_service/routes/routes.h"
#include "forked_service.h"
#include "frame/main_shell.h"
#include "net/net.h"
#include "screen_bench.h"
#include "support/loop.h"
#include "ui/nav_bar.h"
#include "ui/navigator.h"

// After gtkmm: Xlib defines names gtkmm uses.
#include <gdk/gdkx.h>

namespace {

using td::ui::GlassNavGeometry;
using td::ui::Rect;

// A stand-in for the tab under the bar: stripes of text-like bars on the page colour.
void paintContent(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0xF7 / 255.0, 0xF3 / 255.0, 0xEA / 255.0);
  cairo_paint(cr);
  for (int y = 0; y < 720; y += 24) {
    cairo_set_source_rgb(cr, 0.11, 0.17, 0.14);
    cairo_rectangle(cr, 20, y, 600 + (y % 5) * 80, 12);
    cairo_fill(cr);
  }
}

Rect behindBar(double width) {
  GlassNavGeometry g(width);
  const double margin = 2 * td::ui::GlassNav::kSigma;
  const double top = 720 - GlassNavGeometry::kHeight;
  return Rect{g.bar.x - margin, top + g.bar.y - margin, g.bar.w + 2 * margin, g.bar.h + 2 * margin};
}

// Paint, blur and composite: the whole backdrop of one frame.
void BM_BarBackdropPerFrame(benchmark::State& state) {
  const double width = static_cast<double>(state.range(0));
  const Rect area = behindBar(width);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), 96);
  for (auto _ : state) {
    cairo_surface_t* blurred = td::ui::blurredBackdrop(paintContent, area, td::ui::GlassNav::kSigma);
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, 4, 4);
    cairo_set_source_surface(cr, blurred, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(blurred);
  }
  cairo_surface_destroy(target);
}
BENCHMARK(BM_BarBackdropPerFrame)->Arg(1280)->Arg(1920)->Unit(benchmark::kMicrosecond);

// The blur alone, at quarter and (for comparison) at full resolution.
void BM_BlurOnly(benchmark::State& state) {
  const bool quarter = state.range(0) == 1;
  const Rect area = behindBar(1280);
  const int w = static_cast<int>(quarter ? area.w / 4 : area.w), h = static_cast<int>(quarter ? area.h / 4 : area.h);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  paintContent(cr);
  cairo_destroy(cr);
  for (auto _ : state) td::ui::blurImageSurface(s, quarter ? 5 : 20);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_BlurOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// ---- The real shell ----

using namespace td;
using fake::Json;
namespace routes = td::fake::routes;
using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Every tab with rows enough to scroll a while under the bar.
[[noreturn]] void serve(int portOut, int parentGone) {
  fake::FakeService fake;
  routes::installDefaults(fake);
  Json tasks = Json::array();
  for (int i = 0; i < 40; ++i) tasks.push_back(routes::tugasItem(100 + i, 1 + i, 2 + i));
  routes::on(fake, routes::kAssignments,
             fake::json(200, {{"grup", Json::array({routes::tugasGroup("Tadarus Pagi Bersama", std::move(tasks))})}}));
  Json groups = Json::array();
  for (int i = 0; i < 200; ++i)
    groups.push_back(routes::groupSummary(200 + i, "Halaqah Subuh Masjid " + std::to_string(i)));
  routes::on(fake, routes::kGroupSearch, fake::json(200, {{"groups", std::move(groups)}}));
  Json board = Json::array();
  for (int i = 0; i < 2000; ++i)
    board.push_back(routes::leaderRow(1000 + i, "Pembaca Tadarima " + std::to_string(i), 90000 - i));
  routes::on(fake, routes::kLeaderboard, fake::json(200, {{"peringkat", std::move(board)}}));
  bench::serveUntilParentGoes(std::to_string(fake.port()) + "\n", portOut, parentGone);
}

// The main thread's CPU time: a frame's wall time on a busy machine includes waiting for a core.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct FrameWatch {
  Clock::time_point start;
  double cpuStart = 0;
  std::vector<double> frames;  // before-paint to after-paint
  std::vector<double> cpu;     // the main thread's CPU time in that span
  std::vector<double> bar;     // the bar's own paint in each frame (CPU)
  double barNow = 0;
  bool on = false;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void report(const char* tab, const FrameWatch& w) {
  const auto frames = bench::stats(w.frames), cpu = bench::stats(w.cpu), bar = bench::stats(w.bar);
  const auto over = std::count_if(w.frames.begin(), w.frames.end(), [](double f) { return f > 16; });
  const auto overCpu = std::count_if(w.cpu.begin(), w.cpu.end(), [](double f) { return f > 16; });
  std::printf(
      "%-10s %4zu frames: wall median %.2f ms, p99 %.2f ms, max %.2f ms, over 16 ms: %td; main-thread CPU median "
      "%.2f ms, p99 %.2f ms, max %.2f ms, over 16 ms: %td; the bar's paint (CPU) median %.2f ms, p99 %.2f ms, max "
      "%.2f ms\n",
      tab, w.frames.size(), frames.median, percentile(w.frames, 0.99), frames.max, over, cpu.median,
      percentile(w.cpu, 0.99), cpu.max, overCpu, bar.median, percentile(w.bar, 0.99), bar.max);
}

int scrollShell(const std::string& base) {
  const std::string dir = bench::privateHome("td-bench-shell-XXXXXX");
  if (!bench::startScreens()) {
    std::fprintf(stderr, "no display: the shell's part is left out\n");
    return 0;
  }
  setBaseUrl(base);
  auto auth = bench::signedIn(dir);
  AppContext context(auth);

  Gtk::Window window;
  window.set_default_size(1280, 720);
  ui::Navigator nav;
  window.add(nav.widget());
  window.show_all();
  test::runUntil([&] { return window.get_mapped(); });
  MainShell* shell = nullptr;
  spawn(nav.push(ui::InstantRoute<>([&](ui::Navigator&) {
    auto s = std::make_unique<MainShell>(context, [] {});
    shell = s.get();
    return s;
  })),
        "[bench]");
  test::runUntil([&] { return shell != nullptr; });
  test::runFor(std::chrono::milliseconds(1500));  // every tab's first load
  GdkScreen* gdkScreen = gdk_screen_get_default();
  std::printf("window manager: %s\n",
              GDK_IS_X11_SCREEN(gdkScreen) ? gdk_x11_screen_get_window_manager_name(gdkScreen) : "not X11");

  FrameWatch watch;
  GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
  g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                     auto* w = static_cast<FrameWatch*>(p);
                     w->start = Clock::now();
                     w->cpuStart = threadCpuMs();
                     w->barNow = 0;
                   }),
                   &watch);
  g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                     auto* w = static_cast<FrameWatch*>(p);
                     if (!w->on) return;
                     w->frames.push_back(ms(Clock::now() - w->start));
                     w->cpu.push_back(threadCpuMs() - w->cpuStart);
                     w->bar.push_back(w->barNow);
                   }),
                   &watch);
  // The bar's paint: its holder's draw (the bar, then the see-through tabs over it), whose handlers
  // run before and after it (the bar's own ends the emission).
  Gtk::Widget* holder = shell->nav().get_parent();
  double barStart = 0;
  holder->signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        barStart = threadCpuMs();
        return false;
      },
      false);
  holder->signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        watch.barNow += threadCpuMs() - barStart;
        return false;
      },
      true);

  const char* names[] = {"Tugas", "Jelajah", "Peringkat", "Saya"};
  for (int tab = 0; tab < 4; ++tab) {
    context.signals->requestMainShellTab(tab);
    test::runFor(std::chrono::milliseconds(400));
    Gtk::ScrolledWindow* scroller = nullptr;
    std::vector<Gtk::Widget*> todo{shell->visibleTab()};
    while (!todo.empty() && !scroller) {
      Gtk::Widget* w = todo.back();
      todo.pop_back();
      if ((scroller = dynamic_cast<Gtk::ScrolledWindow*>(w))) break;
      if (auto* c = dynamic_cast<Gtk::Container*>(w))
        for (auto* child : c->get_children()) todo.insert(todo.begin(), child);
    }
    if (!scroller) continue;
    auto adj = scroller->get_vadjustment();
    watch.frames.clear();
    watch.cpu.clear();
    watch.bar.clear();
    watch.on = true;
    // A step per frame as a wheel scrolls, down to the end (at most 400 frames) and back up.
    const double step = 60;
    for (int dir : {1, -1}) {
      for (int i = 0; i < 400; ++i) {
        const double next = std::clamp(adj->get_value() + dir * step, adj->get_lower(),
                                       adj->get_upper() - adj->get_page_size());
        if (next == adj->get_value()) break;
        adj->set_value(next);
        const auto painted = watch.frames.size();
        test::runUntil([&] { return watch.frames.size() > painted; }, std::chrono::seconds(2));
      }
    }
    watch.on = false;
    report(names[tab], watch);
  }
  nav.popUntilFirst();
  test::drain();
  setBaseUrl(std::nullopt);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The server first, before this process has a thread or a main context to fork.
  auto server = td::bench::startServer(serve);
  if (!server) return 1;
  const std::string base = "http://127.0.0.1:" + std::to_string(std::atoi(server->line.c_str()));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const int status = scrollShell(base);
  server->stop();
  return status;
}
