// The leaderboard of 100,000 readers (about 22 MB): from the answer's bytes to the first frame drawn
// with rows, against a bare simdjson parse of the same bytes into the same row structs, in one run;
// the longest UI-thread stall during the load, the resident memory after it, and the longest frame
// while scrolling from the top to the end. Run under a display (xvfb-run -a bench/bench_leaderboard).
//
// The answer comes from the loopback fake in a process of its own (forked before GTK starts), so
// the UI thread's stalls are the program's alone; the load includes the transfer, the transfer of
// the same bytes alone is measured too, and "bytes to frame" is the load without it.
#include <gdk/gdk.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <signal.h>
#include <simdjson.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "api/models/assignments.h"
#include "auth/auth.h"
#include "fake_service/fake_service.h"
#include "net/net.h"
#include "social/leaderboard_screen.h"
#include "support/loop.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace {

using namespace td;
using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string answer(std::size_t n) {
  std::string s = "{\"peringkat\":[";
  s.reserve(n * 230);
  for (std::size_t i = 1; i <= n; ++i) {
    if (i > 1) s += ',';
    const auto id = i == 9 ? 7 : 100000 + i;
    s += "{\"id\":" + std::to_string(id) + ",\"name\":\"Pembaca Tadarima Nomor " + std::to_string(i) +
         "\",\"photo_url\":" + (i % 7 == 0 ? "\"/media/p" + std::to_string(i % 50) + ".jpg\"" : std::string("null")) +
         ",\"ayat\":" + std::to_string(200000 - i) + ",\"tugas\":" + std::to_string(i % 40) +
         ",\"kebaikan\":" + std::to_string((200000 - i) * 45) + ",\"level\":" + std::to_string(1 + i % 17) +
         ",\"level_name\":\"Penjaga Cahaya\",\"khatam\":" + std::to_string(i % 3) +
         ",\"tartil\":" + std::to_string(i % 1000) + ",\"tartil_level\":" + std::to_string(i % 5) +
         ",\"tartil_level_name\":\"Mahir\"}";
  }
  return s + "]}";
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

long residentKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// The longest gap between ticks of a 1 ms timer on the main loop: the longest the UI thread was held.
struct StallMeter {
  Clock::time_point last = Clock::now();
  double longest = 0;
  guint source = 0;
  void start() {
    last = Clock::now();
    longest = 0;
    source = g_timeout_add(
        1,
        [](gpointer p) -> gboolean {
          auto* m = static_cast<StallMeter*>(p);
          auto now = Clock::now();
          m->longest = std::max(m->longest, ms(now - m->last));
          m->last = now;
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  double stop() {
    g_source_remove(source);
    return longest;
  }
};

struct FrameWatch {
  Clock::time_point layoutStart;
  std::vector<double> frames;  // layout to the end of paint
  std::function<void()> onPainted;
};

template <typename F>
double best(int runs, F f) {
  double b = 1e18;
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    f();
    b = std::min(b, ms(Clock::now() - t));
  }
  return b;
}

}  // namespace

// Serves `body` at /leaderboard and /bytes from a child process; its port comes back on a pipe.
pid_t serveFromChild(const std::string& body, std::uint16_t& port) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // ends with the bench, however it ends
    close(fds[0]);
    fake::FakeService fake;
    fake.on("GET", "/leaderboard", fake::text(200, body, "application/json"));
    fake.on("GET", "/bytes", fake::text(200, body, "application/json"));
    const std::uint16_t p = fake.port();
    if (write(fds[1], &p, sizeof p) != sizeof p) _exit(1);
    close(fds[1]);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);  // until the parent ends it
    _exit(0);
  }
  close(fds[1]);
  if (pid < 0 || read(fds[0], &port, sizeof port) != sizeof port) port = 0;
  close(fds[0]);
  return pid;
}

int main() {
  const std::size_t n = 100000;
  const std::string body = answer(n);
  // Before GTK or any thread of ours starts: the child is a plain GLib program.
  std::uint16_t port = 0;
  const pid_t service = serveFromChild(body, port);
  if (service < 0 || port == 0) {
    std::fprintf(stderr, "the fake service did not start\n");
    return 1;
  }
  gchar* d = g_dir_make_tmp("td-bench-board-XXXXXX", nullptr);
  const std::string dir = d;
  g_free(d);
  g_setenv("HOME", dir.c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), TRUE);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  AppTheme::install();
  ui::registerAppFonts();

  std::printf("answer: %zu rows, %.1f MB, served by process %d\n", n, body.size() / 1e6, static_cast<int>(service));
  setBaseUrl("http://127.0.0.1:" + std::to_string(port));

  // The peers, each its best of five.
  const simdjson::padded_string padded(body);
  const double bare = best(5, [&] { (void)bareParse(padded); });
  const double ours = best(5, [&] { (void)api::parseLeaderRows(body); });
  const double transfer = best(3, [&] { (void)test::await(net().get(serviceUrl("/bytes"), {}, kLargeBodyLimit)); });

  auto auth = test::await(Auth::load(Prefs::Options{dir, Prefs::Secrets::kOff}));
  test::await(auth.save("tok-7", 7, "Ani"));
  AppContext context(auth);

  Gtk::Window window;
  window.set_default_size(1280, 720);
  window.show();
  test::runUntil([&] { return window.get_mapped(); });

  FrameWatch watch;
  StallMeter stalls;
  LeaderboardScreen* screen = nullptr;
  GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
  g_signal_connect(clock, "layout", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                     static_cast<FrameWatch*>(p)->layoutStart = Clock::now();
                   }),
                   &watch);
  g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                     auto* w = static_cast<FrameWatch*>(p);
                     w->frames.push_back(ms(Clock::now() - w->layoutStart));
                     if (w->onPainted) w->onPainted();
                   }),
                   &watch);

  // Load: the screen asks as it is built; done at the first frame painted with rows.
  auto load = [&](bool first) {
    bool drawn = false;
    watch.onPainted = [&] {
      if (screen && screen->list().count() == n && screen->list().painted().second > 0) drawn = true;
    };
    stalls.start();
    auto t0 = Clock::now();
    if (first) {
      screen = Gtk::make_managed<LeaderboardScreen>(context, [] {});
      window.add(*screen);
      screen->show();
    } else {
      screen->state().selectKind(false);
    }
    test::runUntil([&] { return drawn; }, std::chrono::seconds(60));
    const double total = ms(Clock::now() - t0);
    const double stall = stalls.stop();
    watch.onPainted = nullptr;
    return std::pair(total, stall);
  };
  auto [cold, coldStall] = load(true);
  test::runFor(std::chrono::milliseconds(300));
  const long rssAfterLoad = residentKb();
  auto [warm, warmStall] = load(false);
  test::runFor(std::chrono::milliseconds(300));

  // Scrolling from the top to the end, a jump per frame.
  auto adj = screen->scroller().get_vadjustment();
  watch.frames.clear();
  const int steps = 1500;
  std::size_t seen = 0;
  for (int i = 1; i <= steps; ++i) {
    adj->set_value((adj->get_upper() - adj->get_page_size()) * i / steps);
    const std::size_t before = watch.frames.size();
    test::runUntil([&] { return watch.frames.size() > before; }, std::chrono::seconds(2));
    seen = std::max(seen, screen->list().painted().second);
  }
  std::vector<double> frames = watch.frames;
  std::sort(frames.begin(), frames.end());
  const long rssAfterScroll = residentKb();

  std::printf("bare simdjson parse into rows: %.1f ms\n", bare);
  std::printf("our parse alone (checked, same rows): %.1f ms (%.2f x bare)\n", ours, ours / bare);
  std::printf("transfer of the bytes over loopback: %.1f ms\n", transfer);
  std::printf("request to first frame with rows: cold %.1f ms, warm %.1f ms\n", cold, warm);
  std::printf("bytes to first frame (without the transfer): cold %.1f ms (%.2f x bare), warm %.1f ms (%.2f x bare)\n",
              cold - transfer, (cold - transfer) / bare, warm - transfer, (warm - transfer) / bare);
  std::printf("longest UI-thread stall during the load: cold %.1f ms, warm %.1f ms\n", coldStall, warmStall);
  std::printf("resident after the load: %.1f MB; after scrolling: %.1f MB\n", rssAfterLoad / 1024.0,
              rssAfterScroll / 1024.0);
  if (!frames.empty())
    std::printf(
        "scroll to the end (%d frames, last row painted %zu): median frame %.2f ms, p99 %.2f ms, longest %.2f ms\n",
        steps, seen, frames[frames.size() / 2], frames[frames.size() * 99 / 100], frames.back());
  window.remove();
  setBaseUrl(std::nullopt);
  kill(service, SIGTERM);
  waitpid(service, nullptr, 0);
  return 0;
}
