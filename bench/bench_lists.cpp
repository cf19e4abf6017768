// Long lists the service sizes, as real screens in a 1280 × 720 window against the loopback fake:
// the group page with 604 and 5,000 tasks, its members with 1,000 and 10,000, the session archive
// with 10,000 sessions, the home tab with 10,000 assignments, the khatam history with 5 and 100,000
// closed periods. Each case opens the screen once and goes back (as the program has drawn its
// screens before: the icons, fonts and styles loaded once per process), then opens it again, waits
// until its rows are drawn, scrolls in steps from the top to the end and back, then goes back, and
// reports
//
//   load_ms           from the push to the first frame drawn with rows
//   stall_load_ms     the longest main-loop stall from the push until the page has settled
//   cold_stall_load_ms  the same for the first opening in the process
//   cpu_load_ms       the most CPU time the main thread spent in one stall of the opening (the
//                     program's own part: on a loaded machine a stall also waits for a core)
//   stall_scroll_ms   the longest stall while scrolling to the end (40 steps, then a jump to the top)
//   stall_back_ms     the longest stall of the back arrow, until the page is gone; cpu_back_ms
//   rss_MB            resident memory with the page open; rss_back_MB after it is gone
//   rows              row widgets that exist with the page open
//   loadavg           the machine's load (1 minute) when the case started
//
// A conversation of long messages (Chat) is opened once, at its end, and scrolled to its start.
//
// Memory is the process's, so run one case per process under a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/bench_lists --benchmark_filter=Members/10000
#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "auth/auth.h"
#include "core/paths.h"
#include "fake_service/fake_service.h"
#include "fake_service/routes/routes.h"
#include "frame/home_tab.h"
#include "frame/main_shell.h"
#include "groups/group_detail_screen.h"
#include "groups/group_members_screen.h"
#include "groups/khatam_history_screen.h"
#include "net/net.h"
#include "personal/session_archive_screen.h"
#include "social/chat_screen.h"
#include "support/loop.h"
#include "support/stall_meter.h"
#include "ui/app_context.h"
#include "ui/fonts.h"
#include "ui/instant_route.h"
#include "ui/navigator.h"
#include "ui/theme.h"

namespace {

using td::fake::Json;
namespace routes = td::fake::routes;
using namespace std::chrono_literals;

double rssMb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

double ms(std::chrono::microseconds d) { return static_cast<double>(d.count()) / 1000.0; }

double loadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

void collect(GtkWidget* w, std::vector<GtkWidget*>& out) {
  out.push_back(w);
  if (GTK_IS_CONTAINER(w))
    gtk_container_forall(
        GTK_CONTAINER(w), [](GtkWidget* c, gpointer data) { collect(c, *static_cast<std::vector<GtkWidget*>*>(data)); },
        &out);
}

// The page's vertical scroller: the one that scrolls furthest.
Gtk::ScrolledWindow* scrollerOf(Gtk::Widget& page) {
  std::vector<GtkWidget*> all;
  collect(page.gobj(), all);
  Gtk::ScrolledWindow* best = nullptr;
  double reach = -1;
  for (auto* w : all)
    if (GTK_IS_SCROLLED_WINDOW(w)) {
      auto* s = dynamic_cast<Gtk::ScrolledWindow*>(Glib::wrap(w));
      const double r = s->get_vadjustment()->get_upper();
      if (r > reach) reach = r, best = s;
    }
  return best;
}

// Signed in as user 7 against a fresh fake, with a navigator in a window on the display.
struct World {
  td::fake::FakeService fake;
  std::string dir;
  std::optional<td::Auth> auth;
  std::optional<td::AppContext> context;
  std::unique_ptr<Gtk::Window> window;
  std::unique_ptr<td::ui::Navigator> nav;
  long frames = 0;

  World() {
    char tmpl[] = "/tmp/td-bench-lists-XXXXXX";
    dir = g_mkdtemp(tmpl);
    td::setBaseUrl(fake.baseUrl());
    routes::installDefaults(fake);
    routes::servePictures(fake);
    auth.emplace(td::test::await(td::Auth::load(td::Prefs::Options{dir, td::Prefs::Secrets::kOff})));
    td::test::await(auth->save("tok-7", 7, "Ani"));
    context.emplace(*auth);
    window = std::make_unique<Gtk::Window>();
    nav = std::make_unique<td::ui::Navigator>();
    window->add(nav->widget());
    window->set_default_size(1280, 720);
    window->show_all();
    td::test::runUntil([&] { return window->get_mapped() && window->get_allocated_height() == 720; }, 5s);
    gtk_widget_add_tick_callback(
        GTK_WIDGET(window->gobj()),
        [](GtkWidget*, GdkFrameClock*, gpointer self) -> gboolean {
          ++static_cast<World*>(self)->frames;
          return G_SOURCE_CONTINUE;
        },
        this, nullptr);
    // Under every page, as in the program: the main shell, its home tab drawn.
    push([this] { return std::make_unique<td::MainShell>(*context, std::function<void()>([] {})); });
    td::test::runFor(1500ms);
  }
  ~World() {
    nav->popUntilFirst();
    td::test::drain();
    window->remove();
    nav.reset();
    window.reset();
    td::test::runFor(100ms);
    td::setBaseUrl(std::nullopt);
    std::filesystem::remove_all(dir);
  }
  Gtk::Widget* push(std::function<std::unique_ptr<Gtk::Widget>()> make) {
    Gtk::Widget* page = nullptr;
    td::ui::InstantRoute<> route([&page, make](td::ui::Navigator&) {
      auto w = make();
      page = w.get();
      return w;
    });
    td::spawn(nav->push(std::move(route)), "[bench]");
    return page;
  }
  // Two more frames drawn.
  void frames2() {
    const long until = frames + 2;
    td::test::runUntil([&] { return frames >= until; }, 10s);
  }
};

struct Case {
  std::function<std::unique_ptr<Gtk::Widget>(World&)> open;
  std::function<std::size_t(Gtk::Widget&)> rows;
};

void run(benchmark::State& state, World& world, const Case& c) {
  const double load = loadAverage();
  td::test::StallMeter meter;
  double loadMs = 0, stallLoad = 0, coldStallLoad = 0, cpuLoad = 0, stallScroll = 0, stallBack = 0, cpuBack = 0,
         rss = 0, rssBack = 0;
  std::size_t rows = 0;
  {
    Gtk::Widget* page = world.push([&] { return c.open(world); });
    if (!td::test::runUntil([&] { return page && c.rows(*page) > 0; }, 30min)) {
      state.SkipWithError("no rows");
      return;
    }
    world.frames2();
    td::test::runFor(500ms);
    coldStallLoad = ms(meter.longest());
    world.nav->pop();
    td::test::runUntil([&] { return world.nav->depth() == 1; }, 30min);
    world.frames2();
    td::test::runFor(300ms);
  }
  for (auto _ : state) {
    meter.reset();
    const auto t0 = std::chrono::steady_clock::now();
    Gtk::Widget* page = world.push([&] { return c.open(world); });
    if (!td::test::runUntil([&] { return page && c.rows(*page) > 0; }, 30min)) {
      state.SkipWithError("no rows");
      return;
    }
    world.frames2();
    loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    td::test::runFor(500ms);  // pictures, deferred work
    stallLoad = ms(meter.longest());
    cpuLoad = ms(meter.longestCpu());
    rss = rssMb();
    rows = c.rows(*page);

    meter.reset();
    if (auto* scroll = scrollerOf(*page)) {
      auto adj = scroll->get_vadjustment();
      for (int step = 1; step <= 40; ++step) {
        adj->set_value((adj->get_upper() - adj->get_page_size()) * step / 40);
        world.frames2();
      }
      adj->set_value(0);
      world.frames2();
    }
    td::test::runFor(200ms);
    stallScroll = ms(meter.longest());

    meter.reset();
    world.nav->pop();
    td::test::runUntil([&] { return world.nav->depth() == 1; }, 30min);
    world.frames2();
    td::test::runFor(300ms);
    stallBack = ms(meter.longest());
    cpuBack = ms(meter.longestCpu());
    rssBack = rssMb();
  }
  state.counters["load_ms"] = loadMs;
  state.counters["stall_load_ms"] = stallLoad;
  state.counters["cold_stall_load_ms"] = coldStallLoad;
  state.counters["cpu_load_ms"] = cpuLoad;
  state.counters["cpu_back_ms"] = cpuBack;
  state.counters["loadavg"] = load;
  state.counters["stall_scroll_ms"] = stallScroll;
  state.counters["stall_back_ms"] = stallBack;
  state.counters["rss_MB"] = rss;
  state.counters["rss_back_MB"] = rssBack;
  state.counters["rows"] = static_cast<double>(rows);
}

World& world() {
  static World* w = new World;  // one window for the process, as the program has
  return *w;
}

void GroupPage(benchmark::State& state) {
  auto& w = world();
  const int n = static_cast<int>(state.range(0));
  routes::on(w.fake, routes::kGroupDetail,
             td::fake::json(200, routes::groupDetail(5, "Halaqah Subuh", routes::manyGroupTasks(n, w.fake.baseUrl()),
                                                     {{"is_koordinator", true}, {"anggota", 40}})));
  run(state, w,
      {[](World& w) { return std::make_unique<td::GroupDetailScreen>(*w.context, std::int64_t{5}); },
       [](Gtk::Widget& p) { return dynamic_cast<td::GroupDetailScreen&>(p).rows().size(); }});
}
BENCHMARK(GroupPage)->Arg(604)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

void Members(benchmark::State& state) {
  auto& w = world();
  const int n = static_cast<int>(state.range(0));
  routes::on(w.fake, routes::kGroupMembers,
             td::fake::json(200, {{"members", routes::manyMembers(n, 3, w.fake.baseUrl())}}));
  run(state, w,
      {[](World& w) { return std::make_unique<td::GroupMembersScreen>(*w.context, std::int64_t{5}); },
       [](Gtk::Widget& p) {
         auto& m = dynamic_cast<td::GroupMembersScreen&>(p);
         return m.koordinatorRows().size() + m.memberRows().size();
       }});
}
BENCHMARK(Members)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void Archive(benchmark::State& state) {
  auto& w = world();
  const int n = static_cast<int>(state.range(0));
  routes::on(w.fake, routes::kSessions, td::fake::json(200, {{"sesi", routes::manySessions(n)}}));
  run(state, w,
      {[](World& w) { return std::make_unique<td::SessionArchiveScreen>(*w.context); },
       [](Gtk::Widget& p) { return dynamic_cast<td::SessionArchiveScreen&>(p).tiles().size(); }});
}
BENCHMARK(Archive)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The home tab's assignments: every group's tasks in one list.
void Home(benchmark::State& state) {
  auto& w = world();
  const int n = static_cast<int>(state.range(0));
  Json groups = Json::array();
  for (int g = 0; g < 4; ++g) {
    Json items = Json::array();
    for (int i = g * n / 4; i < (g + 1) * n / 4; ++i)
      items.push_back(routes::tugasItem(20000 + i, i % 604 + 1, i % 604 + 1, {{"persen", double(i % 100)}}));
    groups.push_back(routes::tugasGroup("Grup " + std::to_string(g + 1), std::move(items)));
  }
  routes::on(w.fake, routes::kAssignments, td::fake::json(200, {{"grup", std::move(groups)}}));
  run(state, w,
      {[](World& w) { return std::make_unique<td::HomeScreen>(*w.context, std::function<void()>([] {})); },
       [](Gtk::Widget& p) { return dynamic_cast<td::HomeScreen&>(p).rows().size(); }});
}
BENCHMARK(Home)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The history of a group's closed periods, as many as the service sends.
void History(benchmark::State& state) {
  auto& w = world();
  const int n = static_cast<int>(state.range(0));
  Json cycles = Json::array();
  // The first five as the demo's; the rest as short as a period can be, so that 100,000 of them stay
  // within the answer's 4 MB.
  for (int i = n; i >= 1; --i)
    cycles.push_back(i > n - 5 ? routes::khatamCycle(i) : Json{{"id", i}, {"cycle_number", i}});
  routes::on(w.fake, routes::kKhatamHistory, td::fake::json(200, {{"cycles", std::move(cycles)}}));
  run(state, w,
      {[](World& w) { return std::make_unique<td::KhatamHistoryScreen>(*w.context, std::int64_t{5}, std::int64_t{2}); },
       [](Gtk::Widget& p) { return dynamic_cast<td::KhatamHistoryScreen&>(p).cards().size(); }});
}
BENCHMARK(History)->Arg(5)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A conversation of 20 messages, each of range(1) characters: range(0) 0 without a space (a
// pasted link or a held key), 1 in Arabic words of five letters. Opened at its end, then scrolled
// to its start in steps of a page: stall_load_ms, stall_scroll_ms and their CPU times as above.
void Chat(benchmark::State& state) {
  auto& w = world();
  const bool arabic = state.range(0) == 1;
  const auto chars = static_cast<std::size_t>(state.range(1));
  std::string body;
  body.reserve(chars * 2);
  for (std::size_t i = 0; i < chars; ++i) body += arabic ? (i % 6 == 5 ? " " : "\u0628") : "a";
  static std::optional<routes::DmStore> dms;  // its routes stay the fake's
  dms.emplace(w.fake, 7);
  for (int i = 0; i < 20; ++i) dms->addMessage(i % 2 ? 7 : 15, i % 2 ? 15 : 7, body);
  w.fake.onWebSocket("/dm/stream", {});
  td::test::StallMeter meter;
  double stallLoad = 0, stallScroll = 0, cpuLoad = 0, cpuScroll = 0;
  std::size_t built = 0;
  for (auto _ : state) {
    meter.reset();
    auto* chat = dynamic_cast<td::ChatScreen*>(w.push([&] {
      return std::make_unique<td::ChatScreen>(*w.context, std::int64_t{15}, std::string("Ustadz Hamid"),
                                              std::optional<std::string>());
    }));
    if (!td::test::runUntil([&] { return chat && !chat->rows().empty(); }, 30min)) {
      state.SkipWithError("no rows");
      return;
    }
    w.frames2();
    td::test::runFor(500ms);
    stallLoad = ms(meter.longest());
    cpuLoad = ms(meter.longestCpu());
    meter.reset();
    std::set<std::int64_t> seen;
    auto adj = chat->list().get_vadjustment();
    for (int step = 0; step < 400 && adj->get_value() > adj->get_lower(); ++step) {
      adj->set_value(std::max(adj->get_lower(), adj->get_value() - adj->get_page_size()));
      w.frames2();
      for (auto* r : chat->rows()) seen.insert(r->messageId());
    }
    td::test::runFor(200ms);
    stallScroll = ms(meter.longest());
    cpuScroll = ms(meter.longestCpu());
    built = seen.size();
    w.nav->pop();
    td::test::runUntil([&] { return w.nav->depth() == 1; }, 30min);
    td::test::runFor(300ms);
  }
  state.counters["stall_load_ms"] = stallLoad;
  state.counters["stall_scroll_ms"] = stallScroll;
  state.counters["cpu_load_ms"] = cpuLoad;
  state.counters["cpu_scroll_ms"] = cpuScroll;
  state.counters["rows_seen"] = static_cast<double>(built);
  state.counters["loadavg"] = loadAverage();
}
// Past a message's shown length (5,000), so the rows hold as much as any message can.
BENCHMARK(Chat)->Args({0, 10000})->Args({1, 10000})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Temporary folders, before anything reads them: the picture cache of the runs goes there.
  char tmpl[] = "/tmp/td-bench-home-XXXXXX";
  const std::string home = g_mkdtemp(tmpl);
  g_setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (home + "/data").c_str(), TRUE);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bench_lists needs a display (xvfb-run -a)\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  td::AppTheme::install();
  td::ui::registerAppFonts(std::string(TD_TEST_BIN_DIR) + "/fonts");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(home);
  return 0;
}
