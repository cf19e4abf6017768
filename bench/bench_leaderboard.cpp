// The leaderboard of 100,000 readers (about 24 MB), in one run:
//   - the screen is built first over an empty answer and one frame drawn: its construction and the
//     process's first fonts and theme, which the program pays at the shell's start, apart from the
//     loads;
//   - each load pass really asks for the answer, reads it, parses it and shows it: from the body's
//     last byte (stamped by the client the moment it has the whole answer, before anything reads
//     it) to the first frame painted with the new rows, and from the request to that frame;
//   - the bare peers: simdjson's on-demand and DOM readers over the same bytes into the same row
//     structs, in this process, a fresh parser each pass as the screen has, and our checked parse
//     alone, each pass right after a reload: the ratio is the reload's over the faster peer of the
//     same pass, so a machine that changes pace mid-run changes both;
//   - the transfer alone (the same request read whole by the same client), for scale;
//   - the longest UI-thread stall of each pass (a 1 ms main-loop watchdog), the resident memory
//     after the load and after scrolling, and every frame while scrolling from the top to the end
//     (the frame clock's before-paint to after-paint), a jump of a screenful or more per frame.
// The answer and its pictures are served by a forked child, so none of the serving runs on this
// process's main loop or counts in its memory.
//
// Run on a display with a window manager, as on a desktop: bench/on_desktop.sh
// build/release/bin/bench_leaderboard (under a bare xvfb-run every frame also waits for the X server).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>
#include <signal.h>
#include <simdjson.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "api/models/assignments.h"
#include "auth/auth.h"
#include "fake_service/fake_service.h"
#include "forked_service.h"
#include "net/net.h"
#include "screen_bench.h"
#include "social/leaderboard_screen.h"
#include "support/loop.h"
#include "support/stall_meter.h"

// After gtkmm: Xlib defines names gtkmm uses.
#include <gdk/gdkx.h>

namespace {

using namespace td;
using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr std::size_t kRows = 100000;
constexpr int kPictures = 50;
constexpr int kLoadPasses = 7;

std::string answer(std::size_t n, const std::string& base) {
  std::string s = "{\"peringkat\":[";
  s.reserve(n * 250);
  for (std::size_t i = 1; i <= n; ++i) {
    if (i > 1) s += ',';
    const auto id = i == 9 ? 7 : 100000 + i;
    s += "{\"id\":" + std::to_string(id) + ",\"name\":\"Pembaca Tadarima Nomor " + std::to_string(i) +
         "\",\"photo_url\":" +
         (i % 7 == 0 ? "\"" + base + "/media/p" + std::to_string(i % kPictures) + ".jpg\"" : std::string("null")) +
         ",\"ayat\":" + std::to_string(200000 - i) + ",\"tugas\":" + std::to_string(i % 40) +
         ",\"kebaikan\":" + std::to_string((200000 - i) * 45) + ",\"level\":" + std::to_string(1 + i % 17) +
         ",\"level_name\":\"Penjaga Cahaya\",\"khatam\":" + std::to_string(i % 3) +
         ",\"tartil\":" + std::to_string(i % 1000) + ",\"tartil_level\":" + std::to_string(i % 5) +
         ",\"tartil_level_name\":\"Mahir\"}";
  }
  return s + "]}";
}

// A 160 × 160 photo of one colour with a stripe, as JPEG.
std::string photo(int k) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 160, 160);
  gdk_pixbuf_fill(pb, (0x30u + k * 4u) << 24 | (0x80u + k) << 16 | (0xC0u - k * 2u) << 8 | 0xFF);
  GdkPixbuf* stripe = gdk_pixbuf_new_subpixbuf(pb, 0, 60 + k, 160, 30);
  gdk_pixbuf_fill(stripe, 0xF0E0C0FF);
  g_object_unref(stripe);
  return bench::jpeg(pb);
}

// The child: serves the answer and the pictures until its parent goes (the pipe closes).
[[noreturn]] void serve(int portOut, int parentGone) {
  fake::FakeService fake;
  const std::string body = answer(kRows, fake.baseUrl());
  // The first request (the screen's construction) gets no rows.
  auto served = std::make_shared<int>(0);
  fake.on("GET", "/leaderboard", [body, served](const fake::Request&) {
    const bool empty = (*served)++ == 0;
    return fake::text(200, empty ? std::string("{\"peringkat\":[]}") : body, "application/json");
  });
  for (int k = 0; k < kPictures; ++k)
    fake.serveBlob("/media/p" + std::to_string(k) + ".jpg", photo(k), {.contentType = "image/jpeg"});
  bench::serveUntilParentGoes(std::to_string(fake.port()) + "\n", portOut, parentGone);
}

// The bare peer: simdjson's on-demand reader straight into the rows, no checks beyond its own.
std::vector<api::LeaderRow> bareParse(const simdjson::padded_string& text) {
  simdjson::ondemand::parser parser;
  auto doc = parser.iterate(text);
  std::vector<api::LeaderRow> out;
  for (auto o : doc["peringkat"].get_array()) {
    api::LeaderRow r;
    for (auto f : o.get_object()) {
      std::string_view k = f.unescaped_key().value();
      auto v = f.value();
      if (k == "id")
        r.id = v.get_int64();
      else if (k == "name")
        r.name = std::string(std::string_view(v.get_string()));
      else if (k == "photo_url") {
        if (!v.is_null()) r.photoUrl = std::string(std::string_view(v.get_string()));
      } else if (k == "ayat")
        r.ayat = v.get_int64();
      else if (k == "tugas")
        r.tugas = v.get_int64();
      else if (k == "kebaikan")
        r.kebaikan = v.get_int64();
      else if (k == "level")
        r.level = v.get_int64();
      else if (k == "level_name")
        r.levelName = std::string(std::string_view(v.get_string()));
      else if (k == "khatam")
        r.khatam = v.get_int64();
      else if (k == "tartil")
        r.tartil = v.get_int64();
      else if (k == "tartil_level")
        (void)v.get_int64();
      else if (k == "tartil_level_name")
        r.tartilLevelName = std::string(std::string_view(v.get_string()));
    }
    out.push_back(std::move(r));
  }
  return out;
}

// The bare peer on simdjson's DOM reader, which picks the best kernel for this processor at run time
// (the on-demand reader above is built for the compiler's target, without SIMD flags its portable
// kernel): the faster of the two is the figure to beat.
std::vector<api::LeaderRow> bareParseDom(const simdjson::padded_string& text) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc = parser.parse(text);
  std::vector<api::LeaderRow> out;
  for (simdjson::dom::element o : doc["peringkat"].get_array()) {
    api::LeaderRow r;
    for (auto [k, v] : o.get_object()) {
      if (k == "id")
        r.id = v.get_int64().value_unsafe();
      else if (k == "name")
        r.name = std::string(v.get_string().value_unsafe());
      else if (k == "photo_url") {
        if (!v.is_null()) r.photoUrl = std::string(v.get_string().value_unsafe());
      } else if (k == "ayat")
        r.ayat = v.get_int64().value_unsafe();
      else if (k == "tugas")
        r.tugas = v.get_int64().value_unsafe();
      else if (k == "kebaikan")
        r.kebaikan = v.get_int64().value_unsafe();
      else if (k == "level")
        r.level = v.get_int64().value_unsafe();
      else if (k == "level_name")
        r.levelName = std::string(v.get_string().value_unsafe());
      else if (k == "khatam")
        r.khatam = v.get_int64().value_unsafe();
      else if (k == "tartil")
        r.tartil = v.get_int64().value_unsafe();
      else if (k == "tartil_level_name")
        r.tartilLevelName = std::string(v.get_string().value_unsafe());
    }
    out.push_back(std::move(r));
  }
  return out;
}

double residentMb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024.0;
  return 0;
}

using bench::Stats;
using bench::stats;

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
  std::vector<double> list;    // of which the list's own paint (CPU)
  double listNow = 0;          // the list's paint (CPU) in the frame under way
  long count = 0;
  std::function<void()> onPainted;
};

}  // namespace

int main() {
  // The server first, before this process has a thread or a main context to fork.
  auto server = bench::startServer(serve);
  if (!server) return 1;
  const std::string base = "http://127.0.0.1:" + std::to_string(std::atoi(server->line.c_str()));

  const std::string dir = bench::privateHome("td-bench-board-XXXXXX");
  if (!bench::startScreens()) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  setBaseUrl(base);

  auto auth = bench::signedIn(dir);
  AppContext context(auth);

  Gtk::Window window;
  window.set_default_size(1280, 720);
  window.show();
  test::runUntil([&] { return window.get_mapped(); });
  test::runFor(std::chrono::milliseconds(300));
  // Without one, GDK asks the X server whether one has come at every frame, a round trip that waits
  // for all the drawing queued before it: a desktop's figures come from under a window manager.
  GdkScreen* gdkScreen = gdk_screen_get_default();
  const std::string windowManager = GDK_IS_X11_SCREEN(gdkScreen) ? gdk_x11_screen_get_window_manager_name(gdkScreen)
                                                                 : "not X11";
  const double rssBefore = residentMb();

  FrameWatch watch;
  GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
  g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                     auto* w = static_cast<FrameWatch*>(p);
                     w->start = Clock::now();
                     w->cpuStart = threadCpuMs();
                     w->listNow = 0;
                   }),
                   &watch);
  g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                     auto* w = static_cast<FrameWatch*>(p);
                     w->frames.push_back(ms(Clock::now() - w->start));
                     w->cpu.push_back(threadCpuMs() - w->cpuStart);
                     w->list.push_back(w->listNow);
                     ++w->count;
                     if (w->onPainted) w->onPainted();
                   }),
                   &watch);

  // The screen, built over an empty answer with one frame drawn: what the shell's start pays.
  test::StallMeter meter;
  LeaderboardScreen* screen = nullptr;
  double buildStall = 0, buildTotal = 0;
  {
    bool drawn = false;
    watch.onPainted = [&] {
      if (screen && !screen->state().pending() && screen->emptyState()) drawn = true;
    };
    meter.reset();
    const auto t0 = Clock::now();
    screen = Gtk::make_managed<LeaderboardScreen>(context, [] {});
    window.add(*screen);
    screen->show();
    if (!test::runUntil([&] { return drawn; }, std::chrono::seconds(30))) {
      std::fprintf(stderr, "the empty screen was never drawn\n");
      return 1;
    }
    buildTotal = ms(Clock::now() - t0);
    watch.onPainted = nullptr;
    test::runFor(std::chrono::milliseconds(300));
    buildStall = ms(meter.longest());
  }

  // The client's stamp of the latest leaderboard answer's last byte.
  static Clock::time_point bodyIn;
  setBodyReadObserver([](const std::string& url) {
    if (url.find("/leaderboard") != std::string::npos) bodyIn = Clock::now();
  });

  // A load pass: a reload, to the first frame painted with the new rows; its stall counts until
  // the work after that frame has settled too.
  struct Pass {
    double total = 0, fromBody = 0, stall = 0, stallCpu = 0;
  };
  auto load = [&]() -> Pass {
    const std::uint64_t version = screen->state().rowsVersion();
    std::optional<Clock::time_point> drawnAt;
    watch.onPainted = [&] {
      if (!drawnAt && !screen->state().pending() && screen->state().rowsVersion() > version &&
          screen->list().count() == kRows && screen->list().painted().second > 0)
        drawnAt = Clock::now();
    };
    meter.reset();
    bodyIn = {};
    const auto t0 = Clock::now();
    screen->state().reload();
    if (!test::runUntil([&] { return drawnAt.has_value(); }, std::chrono::seconds(120))) {
      std::fprintf(stderr, "the rows were never drawn\n");
      std::exit(1);
    }
    Pass p;
    p.total = ms(*drawnAt - t0);
    if (bodyIn == Clock::time_point{}) {
      std::fprintf(stderr, "the client stamped no body\n");
      std::exit(1);
    }
    p.fromBody = ms(*drawnAt - bodyIn);
    watch.onPainted = nullptr;
    test::runFor(std::chrono::milliseconds(500));  // pictures, the old rows' release, deferred work
    p.stall = ms(meter.longest());
    p.stallCpu = ms(meter.longestCpu());
    return p;
  };
  const Pass cold = load();
  const double rssAfterLoad = residentMb();

  // Scrolling from the top to the end, a jump per frame.
  auto adj = screen->scroller().get_vadjustment();
  // The list's own paint in each frame: its class's draw, called and timed here in place of the
  // signal's default handler.
  auto timedDraw = screen->list().signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>& cr) {
        GtkWidget* list = GTK_WIDGET(screen->list().gobj());
        const double t = threadCpuMs();
        GTK_WIDGET_GET_CLASS(list)->draw(list, cr->cobj());
        watch.listNow += threadCpuMs() - t;
        return true;
      },
      false);
  watch.frames.clear();
  watch.cpu.clear();
  watch.list.clear();
  meter.reset();
  const int steps = 1500;
  std::size_t lastPainted = 0;
  for (int i = 1; i <= steps; ++i) {
    adj->set_value((adj->get_upper() - adj->get_page_size()) * i / steps);
    const long before = watch.count;
    test::runUntil([&] { return watch.count > before; }, std::chrono::seconds(2));
    lastPainted = std::max(lastPainted, screen->list().painted().second);
  }
  test::runFor(std::chrono::milliseconds(300));
  timedDraw.disconnect();
  const double scrollStall = ms(meter.longest());
  // The longest frames, each split into the list's paint, the rest of the main thread's work (GTK)
  // and the time it had no core (wall minus CPU: scheduling), all but the last in CPU time.
  std::vector<std::size_t> longest(watch.frames.size());
  for (std::size_t i = 0; i < longest.size(); ++i) longest[i] = i;
  std::sort(longest.begin(), longest.end(), [&](auto a, auto b) { return watch.frames[a] > watch.frames[b]; });
  longest.resize(std::min<std::size_t>(longest.size(), 8));
  const Stats frames = stats(watch.frames);
  std::vector<double> sorted = watch.frames;
  std::sort(sorted.begin(), sorted.end());
  const double p99 = sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
  const double rssAfterScroll = residentMb();

  // The bytes the bare peer reads: the same answer, read whole by the same client.
  std::size_t bytes = 0;
  std::optional<simdjson::padded_string> padded;
  {
    auto r = test::await(net().get(serviceUrl("/leaderboard?limit=100000"), auth.authHeader(), kLargeBodyLimit),
                         std::chrono::seconds(60));
    bytes = r.body.size();
    padded.emplace(r.body);
  }
  test::runFor(std::chrono::milliseconds(200));

  // Reloads, each followed by the bare peers and our parse alone over the same bytes, so that the
  // three meet the machine as it is at that moment: the ratio is taken pass by pass. The transfer
  // alone (the same request, read whole by the same client) comes after, for scale.
  std::vector<double> totals, fromBody, stallsAll{cold.stall}, reloadStalls, reloadStallsCpu, ratios;
  std::vector<double> bares, baresDom, ours;
  for (int i = 0; i < kLoadPasses; ++i) {
    const Pass p = load();
    totals.push_back(p.total);
    fromBody.push_back(p.fromBody);
    stallsAll.push_back(p.stall);
    reloadStalls.push_back(p.stall);
    reloadStallsCpu.push_back(p.stallCpu);
    // Each parse is timed to its rows, not to their release.
    auto t = Clock::now();
    auto bareRows = bareParse(*padded);
    bares.push_back(ms(Clock::now() - t));
    if (bareRows.size() != kRows) std::fprintf(stderr, "bare peer: not all rows\n");
    bareRows = {};
    t = Clock::now();
    bareRows = bareParseDom(*padded);
    baresDom.push_back(ms(Clock::now() - t));
    if (bareRows.size() != kRows) std::fprintf(stderr, "bare DOM peer: not all rows\n");
    bareRows = {};
    t = Clock::now();
    // In place, as the screen reads the body.
    auto rows = api::parseLeaderRowsInPlace(std::string_view(padded->data(), padded->size()),
                                            simdjson::SIMDJSON_PADDING);
    ours.push_back(ms(Clock::now() - t));
    if (!rows || rows->size() != kRows) std::fprintf(stderr, "our parse: no rows\n");
    rows.reset();
    ratios.push_back(p.fromBody / std::min(bares.back(), baresDom.back()));
  }
  setBodyReadObserver(nullptr);
  const double rssAfterLoads = residentMb();
  padded.reset();

  std::vector<double> transfers;
  for (int i = 0; i < kLoadPasses; ++i) {
    const auto t = Clock::now();
    auto r = test::await(net().get(serviceUrl("/leaderboard?limit=100000"), auth.authHeader(), kLargeBodyLimit),
                         std::chrono::seconds(60));
    transfers.push_back(ms(Clock::now() - t));
    if (r.body.size() < kRows * 100) std::fprintf(stderr, "short answer: %zu bytes\n", r.body.size());
  }

  const Stats loads = stats(totals), body = stats(fromBody), transfer = stats(transfers), parse = stats(ours);
  const Stats bareOnDemand = stats(bares), bareDom = stats(baresDom);
  const Stats bare = bareDom.median < bareOnDemand.median ? bareDom : bareOnDemand;
  const Stats stall = stats(stallsAll), reloadStall = stats(reloadStalls), reloadCpu = stats(reloadStallsCpu);
  const Stats ratio = stats(ratios);
  std::printf("answer: %zu rows, %.1f MB, served by a forked child over loopback\n", kRows, bytes / 1e6);
  std::printf("window manager: %s\n", windowManager.c_str());
  std::printf(
      "bare simdjson parse into rows: on-demand (built-in kernel) min %.1f ms, median %.1f ms; DOM (kernel "
      "%s) min %.1f ms, median %.1f ms; the faster is the bare figure\n",
      bareOnDemand.min, bareOnDemand.median, simdjson::get_active_implementation()->name().c_str(), bareDom.min,
      bareDom.median);
  std::printf("our checked parse alone, same bytes in place: min %.1f ms, median %.1f ms (%.2f x bare)\n", parse.min,
              parse.median, parse.median / bare.median);
  std::printf("transfer alone (same request, read whole): min %.1f ms, median %.1f ms\n", transfer.min,
              transfer.median);
  std::printf("screen built over an empty answer, to its first frame: %.1f ms, longest stall %.1f ms\n", buildTotal,
              buildStall);
  std::printf(
      "request to first frame with rows: first load %.1f ms; reloads (%d) min %.1f ms, median %.1f ms, max %.1f "
      "ms\n",
      cold.total, kLoadPasses, loads.min, loads.median, loads.max);
  std::printf(
      "last byte to first frame with rows: first load %.1f ms; reloads min %.1f ms, median %.1f ms, max %.1f ms; "
      "each reload over the faster bare peer of its pass: median %.2f x bare (min %.2f, max %.2f)\n",
      cold.fromBody, body.min, body.median, body.max, ratio.median, ratio.min, ratio.max);
  std::printf(
      "longest UI-thread stall per load: first load %.1f ms (CPU %.1f ms); reloads median %.1f ms (CPU %.1f ms), "
      "max %.1f ms; all loads max %.1f ms\n",
      cold.stall, cold.stallCpu, reloadStall.median, reloadCpu.median, reloadStall.max, stall.max);
  std::printf(
      "resident: %.1f MB before the load, %.1f MB after it, %.1f MB after scrolling, %.1f MB after %d reloads "
      "(with the bare peer's copy of the answer)\n",
      rssBefore, rssAfterLoad, rssAfterScroll, rssAfterLoads, kLoadPasses);
  std::printf(
      "scroll to the end (%d jumps, %zu frames, last row painted %zu): frame min %.2f ms, median %.2f ms, p99 "
      "%.2f ms, longest %.2f ms; longest stall %.1f ms\n",
      steps, watch.frames.size(), lastPainted, frames.min, frames.median, p99, frames.max, scrollStall);
  std::printf("longest scroll frames: wall = list paint + other main-thread CPU + without a core (ms):");
  std::vector<double> listSorted = watch.list;
  std::sort(listSorted.begin(), listSorted.end());
  for (auto i : longest)
    std::printf(" %.1f = %.1f + %.1f + %.1f;", watch.frames[i], watch.list[i],
                std::max(0.0, watch.cpu[i] - watch.list[i]), std::max(0.0, watch.frames[i] - watch.cpu[i]));
  std::printf("\n");
  if (!listSorted.empty())
    std::printf("the list's paint per scroll frame (CPU): median %.2f ms, p99 %.2f ms, longest %.2f ms\n",
                listSorted[listSorted.size() / 2], listSorted[listSorted.size() * 99 / 100], listSorted.back());
  std::fflush(stdout);

  window.remove();
  setBaseUrl(std::nullopt);
  server->stop();
  return 0;
}
