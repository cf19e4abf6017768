#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "my_application.h"
#include "support/display.h"
#include "support/loop.h"
#include "support/temp_dir.h"

namespace {

// The launcher it starts opens a window: the program needs a display.
const auto* display = ::testing::AddGlobalTestEnvironment(new td::test::DisplayEnvironment);

TEST(TitleBarTest, HeaderBarEverywhereButOnX11UnderAnotherWindowManager) {
  struct Case {
    gboolean x11;
    const char* wm;
    gboolean header_bar;
  } cases[] = {
      {FALSE, nullptr, TRUE},          // Wayland
      {FALSE, "Mutter", TRUE},         // not X11, whatever the name
      {TRUE, "GNOME Shell", TRUE},     // X11 under GNOME Shell
      {TRUE, "Xfwm4", FALSE},          // the window manager decorates a plain title
      {TRUE, "unknown", FALSE},        // what GDK reports with no window manager (Xvfb)
      {TRUE, "GNOME Shell 2", FALSE},  // the name must match exactly
  };
  for (const Case& c : cases)
    EXPECT_EQ(my_application_use_header_bar(c.x11, c.wm), c.header_bar) << c.x11 << " " << (c.wm ? c.wm : "(null)");
}

TEST(WindowSizeTest, TheDefaultSizeWhereItFitsElseTheWorkArea) {
  struct Case {
    GdkRectangle work_area;
    int frame;
    int width, height;
  } cases[] = {
      {{0, 0, 1920, 1080}, 40, 1280, 720},  // room to spare
      {{0, 0, 1280, 720}, 0, 1280, 720},    // no window manager, no frame: just fits
      {{0, 27, 1280, 693}, 40, 1280, 653},  // a panel and a frame on a 1280x720 screen
      {{0, 0, 1024, 600}, 40, 1024, 560},   // a netbook: narrower too
      {{0, 0, 320, 240}, 40, 360, 360},     // no smaller than the screens are laid out for
  };
  for (const Case& c : cases) {
    int width = 0, height = 0;
    my_application_fit_size(&c.work_area, c.frame, &width, &height);
    EXPECT_EQ(width, c.width) << c.work_area.width << "x" << c.work_area.height;
    EXPECT_EQ(height, c.height) << c.work_area.width << "x" << c.work_area.height;
  }
}

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Starts the built launcher with `env` on top of ours; it reports and quits after its first frame.
GSubprocess* start_launcher(const std::map<std::string, std::string>& env, const std::vector<std::string>& args) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  // GTK's one-time allocations are not this test's subject.
  g_subprocess_launcher_setenv(launcher, "ASAN_OPTIONS", "detect_leaks=0", TRUE);
  g_subprocess_launcher_setenv(launcher, "TADARIMA_EXIT_AFTER_FIRST_FRAME", "1", TRUE);
  // This program's own (see its CMakeLists.txt): the launcher starts as a user's does.
  g_subprocess_launcher_unsetenv(launcher, "GDK_GL");
  for (const auto& [k, v] : env) g_subprocess_launcher_setenv(launcher, k.c_str(), v.c_str(), TRUE);
  std::vector<const char*> argv{TD_LAUNCHER_EXE};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  EXPECT_NE(process, nullptr) << (error ? error->message : "");
  g_clear_error(&error);
  return process;
}

// Waits for every process to end by itself; kills what is left after the limit.
void wait_all(const std::vector<GSubprocess*>& processes) {
  int running = int(processes.size());
  for (GSubprocess* p : processes)
    g_subprocess_wait_async(
        p, nullptr, [](GObject*, GAsyncResult*, gpointer n) { --*static_cast<int*>(n); }, &running);
  bool ended = td::test::runUntil([&] { return running == 0; }, std::chrono::seconds(120));
  if (!ended) {
    for (GSubprocess* p : processes) g_subprocess_force_exit(p);
    td::test::runUntil([&] { return running == 0; }, std::chrono::seconds(10));
  }
  ASSERT_TRUE(ended) << "the launcher did not quit after its first frame";
}

TEST(LauncherTest, TwoStartsGiveTwoProcessesEachWithItsWindowShownOnlyAfterItsFirstFrame) {
  const td::test::TempDir tmp("td-launcher");
  const std::string& dir = tmp.path();
  std::string report = dir + "/report.txt";
  std::map<std::string, std::string> env{{"TADARIMA_LAUNCHER_REPORT", report},
                                         {"HOME", dir},
                                         {"XDG_CONFIG_HOME", dir + "/config"},
                                         {"XDG_DATA_HOME", dir + "/data"},
                                         {"XDG_CACHE_HOME", dir + "/cache"}};
  // Both run at once: a unique application would hand the second start to the first.
  std::vector<GSubprocess*> processes{start_launcher(env, {}), start_launcher(env, {})};
  ASSERT_NE(processes[0], nullptr);
  ASSERT_NE(processes[1], nullptr);
  std::set<std::string> pids;
  for (GSubprocess* p : processes) pids.insert(g_subprocess_get_identifier(p));
  wait_all(processes);

  for (GSubprocess* p : processes) {
    EXPECT_TRUE(g_subprocess_get_if_exited(p) && g_subprocess_get_exit_status(p) == 0);
    g_object_unref(p);
  }
  std::vector<std::string> lines = read_lines(report);
  ASSERT_EQ(lines.size(), 2u);
  // The window carries the application's icon.
  std::regex shape(
      R"(pid=(\d+) title=tadarima_capture size=1280x720 shown_before_first_frame=0 header_bar=\d icon=256x256)");
  std::set<std::string> reported;
  for (const std::string& line : lines) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, shape)) << line;
    if (!m.empty()) reported.insert(m[1]);
  }
  EXPECT_EQ(reported.size(), 2u) << "two windows of one process";
  EXPECT_EQ(reported, pids);
}

TEST(LauncherTest, ArgumentsAfterTheProgramNameReachTheEntryPointWithThePluginsRegistered) {
  const td::test::TempDir tmp("td-launcher");
  const std::string& dir = tmp.path();
  std::string probe = dir + "/probe.txt";
  GSubprocess* process = start_launcher({{"TADARIMA_APP_LIBRARY", TD_PROBE_APP}, {"TD_PROBE_REPORT", probe}},
                                        {"tadarima://g/7", "dua kata", "--verbose"});
  ASSERT_NE(process, nullptr);
  wait_all({process});
  EXPECT_TRUE(g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0);
  g_object_unref(process);
  EXPECT_EQ(read_lines(probe),
            (std::vector<std::string>{"arg=tadarima://g/7", "arg=dua kata", "arg=--verbose", "plugins=4"}));
}

// A library that cannot be loaded still gives a window (empty), so the process can be closed.
TEST(LauncherTest, ALibraryThatCannotLoadStillGivesItsWindow) {
  const td::test::TempDir tmp("td-launcher");
  const std::string& dir = tmp.path();
  std::string report = dir + "/report.txt";
  GSubprocess* process = start_launcher({{"TADARIMA_APP_LIBRARY", dir + "/missing/libtadarima_app.so"},
                                         {"TADARIMA_LAUNCHER_REPORT", report}},
                                        {});
  ASSERT_NE(process, nullptr);
  wait_all({process});
  EXPECT_TRUE(g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0);
  g_object_unref(process);
  std::vector<std::string> lines = read_lines(report);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("size=1280x720 shown_before_first_frame=0"), std::string::npos) << lines[0];
}

// The recorder's GStreamer is opened by the first recording, not at start: the plug-ins are all
// registered when the entry point runs, and none of GStreamer's libraries is mapped.
TEST(LauncherTest, StartsWithoutGStreamer) {
  const td::test::TempDir tmp("td-launcher");
  const std::string& dir = tmp.path();
  std::string loaded = dir + "/loaded.txt";
  GSubprocess* process = start_launcher({{"TADARIMA_APP_LIBRARY", TD_PROBE_APP}, {"TD_PROBE_LOADED", loaded}}, {});
  ASSERT_NE(process, nullptr);
  wait_all({process});
  EXPECT_TRUE(g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0);
  g_object_unref(process);
  std::vector<std::string> files = read_lines(loaded);
  bool gtk = false;
  for (const std::string& file : files) {
    gtk = gtk || file.find("/libgtk-3.so") != std::string::npos;
    EXPECT_EQ(file.find("/libgst"), std::string::npos) << file;
  }
  EXPECT_TRUE(gtk) << "the mapped files were read";
}

// An X server of its own with a `width` x `height` screen, and on it what a window manager
// announces: its name, and a work area that a 32 pixel panel at the top leaves. Nothing manages
// the windows. Other X servers may start and stop beside it (other test programs, other work on
// the machine): a server that dies before it is ready is started again, and a display is used only
// when the server that answers on it is the one started here.
class ScreenOfItsOwn {
public:
  static constexpr int kPanel = 32;

  ScreenOfItsOwn(int width, int height, const char* wm_name) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    for (int attempt = 0; attempt < 5 && display_ == nullptr; ++attempt) {
      if (attempt > 0) g_printerr("X server of its own: attempt %d\n", attempt + 1);
      start(screen);
    }
    if (display_ == nullptr) return;
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display_));
    GdkWindowAttr attr{};
    attr.wclass = GDK_INPUT_ONLY;
    attr.window_type = GDK_WINDOW_CHILD;
    attr.width = attr.height = 1;
    check_ = gdk_window_new(root, &attr, 0);
    long check_id = static_cast<long>(gdk_x11_window_get_xid(check_));
    auto atom = [](const char* name) { return gdk_atom_intern(name, FALSE); };
    auto set = [&](GdkWindow* w, const char* property, const char* type, const void* data, int n) {
      gdk_property_change(w, atom(property), atom(type), 32, GDK_PROP_MODE_REPLACE, static_cast<const guchar*>(data),
                          n);
    };
    set(root, "_NET_SUPPORTING_WM_CHECK", "WINDOW", &check_id, 1);
    set(check_, "_NET_SUPPORTING_WM_CHECK", "WINDOW", &check_id, 1);
    gdk_property_change(check_, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(wm_name), static_cast<int>(strlen(wm_name)));
    GdkAtom supported[] = {atom("_NET_WORKAREA")};
    set(root, "_NET_SUPPORTED", "ATOM", supported, 1);
    const long work_area[] = {0, kPanel, width, height - kPanel};
    set(root, "_NET_WORKAREA", "CARDINAL", work_area, 4);
    gdk_display_flush(display_);
  }
  ~ScreenOfItsOwn() {
    if (check_ != nullptr) gdk_window_destroy(check_);
    stop();
  }
  // ":N", or "" when no server of its own could be started.
  const std::string& name() const { return name_; }

private:
  void start(const std::string& screen) {
    int fds[2];
    if (!g_unix_open_pipe(fds, FD_CLOEXEC, nullptr)) return;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_take_fd(launcher, fds[1], 3);
    GError* error = nullptr;
    server_ = g_subprocess_launcher_spawn(launcher, &error, "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(),
                                          "-nolisten", "tcp", nullptr);
    g_object_unref(launcher);
    if (server_ == nullptr) {
      g_printerr("Xvfb not started: %s\n", error->message);
      g_error_free(error);
    }
    // The server writes its number, then a newline, once it listens. The whole line is read: a pipe
    // closed after the number alone fails the server's write of the newline, which ends it.
    std::string line;
    char c = 0;
    while (server_ != nullptr && line.find('\n') == std::string::npos) {
      const ssize_t n = read(fds[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the server ended before it was ready
      line += c;
    }
    close(fds[0]);
    if (line.empty() || line.back() != '\n' || line.find_first_not_of("0123456789\n") != std::string::npos) {
      stop();
      return;
    }
    line.pop_back();
    name_ = ":" + line;
    display_ = gdk_display_open(name_.c_str());
    if (display_ == nullptr || !servedByOurServer()) {
      g_printerr("%s is not the display of the X server started here\n", name_.c_str());
      stop();
    }
  }
  // Whether the server at the other end of the display's connection is the one started here (a
  // server that ended may have left its number to another).
  bool servedByOurServer() const {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    const int fd = ConnectionNumber(gdk_x11_display_get_xdisplay(display_));
    const char* ours = g_subprocess_get_identifier(server_);  // none once it has ended
    return ours != nullptr && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           std::to_string(peer.pid) == ours;
  }
  void stop() {
    if (display_ != nullptr) gdk_display_close(display_);
    display_ = nullptr;
    name_.clear();
    if (server_ != nullptr) {
      g_subprocess_force_exit(server_);
      g_subprocess_wait(server_, nullptr, nullptr);
      g_object_unref(server_);
    }
    server_ = nullptr;
  }

  GSubprocess* server_ = nullptr;
  std::string name_;
  GdkDisplay* display_ = nullptr;
  GdkWindow* check_ = nullptr;
};

// On a screen of a laptop's size the window opens within the work area, title bar included,
// instead of at 1280x720 with its bottom edge under the screen's.
TEST(LauncherTest, OnAScreenOfItsOwnSizeTheWindowOpensWithinTheWorkArea) {
  const struct {
    int width, height;
    const char* wm;
    bool header_bar;
  } cases[] = {
      {1280, 720, "GNOME Shell", true},
      {1280, 720, "Tes WM", false},
      // Wide enough for the window, not tall enough for it with its header bar.
      {1366, 768, "GNOME Shell", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.wm);
    ScreenOfItsOwn screen(c.width, c.height, c.wm);
    ASSERT_FALSE(screen.name().empty()) << "no X server of its own";
    const td::test::TempDir tmp("td-launcher");
    const std::string& dir = tmp.path();
    std::string report = dir + "/report.txt";
    GSubprocess* process = start_launcher({{"TADARIMA_APP_LIBRARY", TD_PROBE_APP},
                                           {"TADARIMA_LAUNCHER_REPORT", report},
                                           {"DISPLAY", screen.name()},
                                           {"GDK_BACKEND", "x11"}},
                                          {});
    ASSERT_NE(process, nullptr);
    wait_all({process});
    g_object_unref(process);
    std::vector<std::string> lines = read_lines(report);
    ASSERT_EQ(lines.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines[0], m, std::regex(R"(size=(\d+)x(\d+) .* header_bar=(\d))"))) << lines[0];
    const int width = std::stoi(m[1]), height = std::stoi(m[2]);
    const int work_height = c.height - ScreenOfItsOwn::kPanel;
    EXPECT_EQ(m[3] == "1", c.header_bar) << lines[0];
    // The default width where it fits (with a visible edge to resize by, when there is room for it).
    EXPECT_GE(width, 1280);
    EXPECT_LE(width, c.width);
    if (c.header_bar) {
      // The header bar is part of the window: the whole of it fills the work area's height.
      EXPECT_LE(height, work_height);
      EXPECT_GE(height, work_height - 8);
    } else {
      // The window manager's frame goes around it: room is left for it.
      EXPECT_LE(height, work_height - 20);
      EXPECT_GE(height, work_height - 64);
    }
  }
}

// What an AppImage needs beside the program: the .desktop entry and the icon it names.
TEST(LauncherTest, DesktopEntryNamesTheProgramAndItsIcon) {
  GKeyFile* entry = g_key_file_new();
  GError* error = nullptr;
  ASSERT_TRUE(g_key_file_load_from_file(entry, TD_SOURCE_DIR "/packaging/tadarima.desktop", G_KEY_FILE_NONE, &error))
      << (error ? error->message : "");
  auto value = [&](const char* key) {
    g_autofree char* v = g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
    return std::string(v != nullptr ? v : "");
  };
  EXPECT_EQ(value("Type"), "Application");
  EXPECT_EQ(value("Name"), "Tadarima");
  EXPECT_EQ(value("Exec"), "tadarima_capture");
  EXPECT_EQ(value("Icon"), "tadarima");
  EXPECT_EQ(value("Categories"), "Education;");
  g_key_file_free(entry);
  // The icon it names is the one the window shows.
  g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_file(TD_SOURCE_DIR "/assets/icon/tadarima.png", nullptr);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 256);
}

}  // namespace
