// Fifty photos of 512 × 512 (JPEG, about what a camera's photo cut for an avatar weighs) asked of the
// kit's picture loader at once, as a screen full of rows does, in one run:
//   - the longest UI-thread stall of each pass (a 1 ms main-loop watchdog) and the most CPU time the
//     main thread spent in one stall, from the requests until the last picture has arrived;
//   - the time from the requests to the last picture.
// Each pass starts with empty memory and disk caches, so every photo crosses the network and is
// decoded. The photos are served by a forked child, so none of the serving runs on this process's
// main loop.
//
// Run under a display: xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bin/bench_pictures
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fake_service/fake_service.h"
#include "forked_service.h"
#include "net/net.h"
#include "support/loop.h"
#include "support/stall_meter.h"
#include "ui/net_image.h"
#include "ui/off_main.h"

namespace {

using namespace td;
using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr int kPhotos = 50;
constexpr int kSide = 512;
constexpr int kPasses = 7;

// A photo-like 512 × 512 picture: smooth gradients with grain, so the JPEG has a photo's size and
// decoding cost (a flat colour would be a few hundred bytes).
std::string photo(int k) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kSide, kSide);
  guchar* px = gdk_pixbuf_get_pixels(pb);
  const int stride = gdk_pixbuf_get_rowstride(pb);
  guint32 seed = 2166136261u ^ guint32(k);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 27) - 16;
      guchar* p = px + y * stride + x * 3;
      p[0] = guchar(std::clamp((x + k * 5) / 2 + grain, 0, 255));
      p[1] = guchar(std::clamp((y + x / 3) / 3 + 40 + grain, 0, 255));
      p[2] = guchar(std::clamp(255 - y / 2 + grain, 0, 255));
    }
  }
  return bench::jpeg(pb);
}

// The child: serves the photos until its parent goes (the pipe closes).
[[noreturn]] void serve(int portOut, int parentGone) {
  fake::FakeService fake;
  std::size_t bytes = 0;
  for (int k = 0; k < kPhotos; ++k) {
    const std::string p = photo(k);
    bytes += p.size();
    fake.serveBlob("/media/p" + std::to_string(k) + ".jpg", p, {.contentType = "image/jpeg"});
  }
  bench::serveUntilParentGoes(std::to_string(fake.port()) + " " + std::to_string(bytes / kPhotos) + "\n", portOut,
                              parentGone);
}

using bench::Stats;
using bench::stats;

void clearCaches() {
  // The cache writes still queued land first.
  auto written = std::make_shared<std::atomic<bool>>(false);
  ui::runOnCacheWriter([written] { *written = true; });
  test::runUntil([&] { return written->load(); }, std::chrono::seconds(30));
  const std::string dir = ui::NetImageLoader::cacheDirectory();
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d)) g_unlink((dir + "/" + n).c_str());
    g_dir_close(d);
  }
  ui::NetImageLoader::i().forgetMemoryCacheForTests();
}

}  // namespace

int main() {
  // The server first, before this process has a thread or a main context to fork.
  auto server = bench::startServer(serve);
  if (!server) return 1;
  int port = 0;
  long photoBytes = 0;
  std::sscanf(server->line.c_str(), "%d %ld", &port, &photoBytes);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  const std::string dir = bench::privateHome("td-bench-pictures-XXXXXX");
  std::shared_ptr<void> removeDir(nullptr, [dir](void*) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  });
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  setBaseUrl(base);

  test::StallMeter meter;
  std::vector<double> stalls, cpus, totals;
  for (int pass = 0; pass <= kPasses; ++pass) {
    clearCaches();
    test::runFor(std::chrono::milliseconds(100));
    int ended = 0, failed = 0;
    std::vector<ui::NetImageLoader::Request> requests;
    meter.reset();
    const auto t0 = Clock::now();
    for (int k = 0; k < kPhotos; ++k) {
      requests.push_back(ui::NetImageLoader::i().request(base + "/media/p" + std::to_string(k) + ".jpg",
                                                         [&](const ui::NetImageLoader::Picture& p, std::exception_ptr) {
                                                           ++ended;
                                                           if (!p || p->get_width() != kSide) ++failed;
                                                         }));
    }
    if (!test::runUntil([&] { return ended == kPhotos; }, std::chrono::seconds(60))) {
      std::fprintf(stderr, "the photos did not arrive\n");
      return 1;
    }
    const double total = ms(Clock::now() - t0);
    const double stall = ms(meter.longest()), cpu = ms(meter.longestCpu());
    if (failed) {
      std::fprintf(stderr, "%d photos failed\n", failed);
      return 1;
    }
    // The first pass pays the process's one-time costs (the JPEG module, the first connections).
    std::printf("pass %d%s: all %d in %.1f ms, longest stall %.2f ms (main-thread CPU %.2f ms)\n", pass,
                pass == 0 ? " (cold)" : "", kPhotos, total, stall, cpu);
    if (pass == 0) continue;
    stalls.push_back(stall);
    cpus.push_back(cpu);
    totals.push_back(total);
  }
  const Stats s = stats(stalls), c = stats(cpus), t = stats(totals);
  std::printf("%d photos of %dx%d JPEG (%ld bytes each on average), %d warm passes\n", kPhotos, kSide, kSide,
              photoBytes, kPasses);
  std::printf("longest UI-thread stall: median %.2f ms, max %.2f ms (main-thread CPU median %.2f, max %.2f ms)\n",
              s.median, s.max, c.median, c.max);
  std::printf("requests to the last photo: median %.1f ms (min %.1f, max %.1f)\n", t.median, t.min, t.max);
  std::ifstream load("/proc/loadavg");
  std::string avg;
  std::getline(load, avg);
  std::printf("load: %s\n", avg.c_str());

  server->stop();
  return 0;
}
