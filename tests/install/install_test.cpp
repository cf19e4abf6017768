// The program installed with cmake --install into an empty prefix: its files in their places, no
// path of the build in what runs, and a start through its desktop entry in a clean environment that
// draws the same sign-in screen as the program in the build's bin/.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fake_service/fake_service.h"
#include "fake_service/routes/routes.h"
#include "install/x_window.h"
#include "support/display.h"
#include "support/loop.h"

namespace fs = std::filesystem;

namespace {

const std::string kAppId = TD_APP_ID;

std::string makeTemp(const char* pattern) {
  g_autofree char* d = g_dir_make_tmp(pattern, nullptr);
  return d != nullptr ? d : "";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a command to its end; its output, or nothing when it fails.
std::optional<std::string> run(const std::vector<std::string>& argv) {
  std::vector<const char*> args;
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* p = g_subprocess_newv(args.data(),
                                     GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE),
                                     &error);
  if (p == nullptr) {
    ADD_FAILURE() << argv[0] << ": " << error->message;
    g_error_free(error);
    return std::nullopt;
  }
  char* out = nullptr;
  bool ok = g_subprocess_communicate_utf8(p, nullptr, nullptr, &out, nullptr, &error) &&
            g_subprocess_get_if_exited(p) && g_subprocess_get_exit_status(p) == 0;
  std::string text = out != nullptr ? out : "";
  g_free(out);
  g_clear_error(&error);
  g_object_unref(p);
  if (!ok) {
    ADD_FAILURE() << argv[0] << " failed:\n" << text;
    return std::nullopt;
  }
  return text;
}

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> dirs;
  std::stringstream s(path);
  for (std::string dir; std::getline(s, dir, ':');) dirs.push_back(dir);
  return dirs;
}

class InstallTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The start through the desktop entry is looked at in its window.
    td::test::startGtkOrExit();
    prefix_ = makeTemp("td-install-XXXXXX");
    installed_ = run({TD_CMAKE, "--install", TD_TEST_BUILD_DIR, "--prefix", prefix_}).has_value();
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(prefix_, ec);
  }
  void SetUp() override { ASSERT_TRUE(installed_) << "cmake --install failed"; }

  static std::string at(const std::string& rel) { return prefix_ + "/" + rel; }

  static inline std::string prefix_;
  static inline bool installed_ = false;
};

TEST_F(InstallTest, PutsEachFileInItsStandardPlaceAndNothingElse) {
  const std::string entry = "share/applications/" + kAppId + ".desktop";
  const std::vector<std::string> files = {
      "bin/tadarima_capture",
      "lib/tadarima/libtadarima_app.so",
      "lib/tadarima/libonnxruntime.so.1.22.0",
      "share/tadarima/assets/icon/tadarima.png",
      "share/tadarima/assets/icons/arrow-left@1x.png",
      "share/tadarima/assets/brand/tadarima_mark@1x.png",
      // The two families of the first screens, and a licence beside each family's files.
      "share/tadarima/fonts/PlusJakartaSans-plus-jakarta-sans-latin-400-normal.ttf",
      "share/tadarima/fonts/Newsreader-newsreader-latin-400-normal.ttf",
      "share/tadarima/fonts/PlusJakartaSans-LICENSE",
      "share/tadarima/fonts/Newsreader-LICENSE",
      "share/tadarima/fonts/PTSerif-LICENSE",
      "share/tadarima/fonts/ReemKufi-LICENSE",
      entry,
      "share/icons/hicolor/256x256/apps/tadarima.png",
  };
  for (const auto& f : files) EXPECT_TRUE(fs::is_regular_file(at(f))) << f;
  EXPECT_TRUE(g_file_test(at("bin/tadarima_capture").c_str(), G_FILE_TEST_IS_EXECUTABLE));

  // Every app font the build unpacked is installed, as TrueType (Pango takes no WOFF2).
  std::set<std::string> built, installed;
  for (const auto& e : fs::directory_iterator(std::string(TD_TEST_BIN_DIR) + "/fonts"))
    built.insert(e.path().filename());
  for (const auto& e : fs::directory_iterator(at("share/tadarima/fonts"))) installed.insert(e.path().filename());
  EXPECT_EQ(installed, built);
  EXPECT_GE(installed.size(), 8u);

  // Nothing of the tests, tools or benchmarks, and no folder outside the standard ones.
  std::set<std::string> top, bin, share;
  for (const auto& e : fs::directory_iterator(prefix_)) top.insert(e.path().filename());
  for (const auto& e : fs::directory_iterator(at("bin"))) bin.insert(e.path().filename());
  for (const auto& e : fs::directory_iterator(at("share"))) share.insert(e.path().filename());
  EXPECT_EQ(top, (std::set<std::string>{"bin", "lib", "share"}));
  EXPECT_EQ(bin, (std::set<std::string>{"tadarima_capture"}));
  EXPECT_EQ(share, (std::set<std::string>{"applications", "icons", "tadarima"}));

  // The icon the entry names is the 256 px one.
  for (const char* icon :
       {"share/icons/hicolor/256x256/apps/tadarima.png", "share/tadarima/assets/icon/tadarima.png"}) {
    g_autoptr(GdkPixbuf) pb = gdk_pixbuf_new_from_file(at(icon).c_str(), nullptr);
    ASSERT_NE(pb, nullptr) << icon;
    EXPECT_EQ(gdk_pixbuf_get_width(pb), 256) << icon;
    EXPECT_EQ(gdk_pixbuf_get_height(pb), 256) << icon;
  }
}

// The build's bin/lib is on the build's run-time path; the installed files find their libraries
// from where they are.
TEST_F(InstallTest, RunTimePathsAreRelativeToTheInstalledFiles) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"bin/tadarima_capture", "$ORIGIN/../lib/tadarima"},
      {"lib/tadarima/libtadarima_app.so", "$ORIGIN"},
  };
  for (const auto& [file, runpath] : expected) {
    auto dynamic = run({"readelf", "-d", at(file)});
    ASSERT_TRUE(dynamic) << file;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(*dynamic, m, std::regex(R"(\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[([^\]]*)\])")))
        << file << "\n"
        << *dynamic;
    EXPECT_EQ(m[1].str(), runpath) << file;
  }
  // No file that runs names the build's or the sources' folders as a place to load from.
  for (const char* file : {"bin/tadarima_capture", "lib/tadarima/libtadarima_app.so"}) {
    auto dynamic = run({"readelf", "-d", at(file)});
    ASSERT_TRUE(dynamic);
    EXPECT_EQ(dynamic->find(TD_TEST_BUILD_DIR), std::string::npos) << file;
  }
}

// ---- Starting the program ----

bool samePixels(GdkPixbuf* a, GdkPixbuf* b) {
  if (a == nullptr || b == nullptr) return false;
  if (gdk_pixbuf_get_width(a) != gdk_pixbuf_get_width(b) || gdk_pixbuf_get_height(a) != gdk_pixbuf_get_height(b))
    return false;
  gsize na = 0, nb = 0;
  const guint8* pa = gdk_pixbuf_read_pixels(a);
  const guint8* pb = gdk_pixbuf_read_pixels(b);
  na = gdk_pixbuf_get_byte_length(a);
  nb = gdk_pixbuf_get_byte_length(b);
  return na == nb && std::memcmp(pa, pb, na) == 0;
}

// How many distinct colours a picture has (an empty window has one).
std::size_t colours(GdkPixbuf* pb) {
  std::set<std::uint32_t> seen;
  const int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const guint8* px = gdk_pixbuf_read_pixels(pb);
  for (int y = 0; y < gdk_pixbuf_get_height(pb); y += 4)
    for (int x = 0; x < gdk_pixbuf_get_width(pb); x += 4) {
      const guint8* p = px + y * stride + x * n;
      seen.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
    }
  return seen.size();
}

struct Start {
  std::string window;  // the launcher's report line
  std::string wmClass;
  GdkPixbuf* picture = nullptr;  // the window once it stopped changing
  std::string maps;              // the files the process had mapped then
  std::string log;
  ~Start() {
    if (picture != nullptr) g_object_unref(picture);
  }
};

// Starts `argv` signed out with nothing of our environment but what a desktop session has, and
// takes the window's picture once three grabs in a row agree.
void startAndGrab(const std::vector<std::string>& argv, const std::string& path, const std::string& baseUrl,
                  Start& out) {
  const std::string home = makeTemp("td-install-home-XXXXXX");
  const std::string report = home + "/report.txt", log = home + "/log.txt";
  // No blinking caret, no animation: the picture stays still once the screen has its data.
  fs::create_directories(home + "/config/gtk-3.0");
  std::ofstream(home + "/config/gtk-3.0/settings.ini")
      << "[Settings]\ngtk-cursor-blink=false\ngtk-enable-animations=false\n";
  std::vector<std::string> env = {
      "PATH=" + path,
      "HOME=" + home,
      "XDG_CONFIG_HOME=" + home + "/config",
      "XDG_DATA_HOME=" + home + "/data",
      "XDG_CACHE_HOME=" + home + "/cache",
      "DISPLAY=" + std::string(g_getenv("DISPLAY") != nullptr ? g_getenv("DISPLAY") : ""),
      // No session bus: nothing waits on one, and none is started on the display's behalf.
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-bus",
      "NO_AT_BRIDGE=1",
      "GSETTINGS_BACKEND=memory",
      "ASAN_OPTIONS=detect_leaks=0",
      "TADARIMA_BASE_URL=" + baseUrl,
      "TADARIMA_LAUNCHER_REPORT=" + report,
  };
  if (const char* xauth = g_getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + xauth);
  std::vector<const char*> envp, args;
  for (const auto& e : env) envp.push_back(e.c_str());
  envp.push_back(nullptr);
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);

  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_set_environ(launcher, const_cast<char**>(envp.data()));
  g_subprocess_launcher_set_cwd(launcher, home.c_str());
  g_subprocess_launcher_set_stdout_file_path(launcher, log.c_str());
  g_subprocess_launcher_set_stderr_file_path(launcher, log.c_str());
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
  g_object_unref(launcher);
  std::error_code ec;
  if (process == nullptr) fs::remove_all(home, ec);
  ASSERT_NE(process, nullptr) << argv[0] << ": " << (error ? error->message : "");
  const long pid = std::stol(g_subprocess_get_identifier(process));
  // Shared with the wait's callback, which may outlive this call.
  auto endedFlag = std::make_shared<bool>(false);
  bool& ended = *endedFlag;
  g_subprocess_wait_async(
      process, nullptr,
      [](GObject*, GAsyncResult*, gpointer e) {
        auto* flag = static_cast<std::shared_ptr<bool>*>(e);
        **flag = true;
        delete flag;
      },
      new std::shared_ptr<bool>(endedFlag));

  unsigned long window = 0;
  bool shown = td::test::runUntil(
      [&] {
        // The report is written once the window is shown, after the first frame; its file is
        // created before its line is in it.
        if (ended) return true;
        if (readFile(report).find('\n') == std::string::npos) return false;
        window = td::test::findWindow(pid);
        return window != 0;
      },
      std::chrono::seconds(120));
  out.window = readFile(report);
  if (window != 0) {
    out.wmClass = td::test::wmClassInstance(window);
    int same = 0;
    td::test::runUntil(
        [&] {
          td::test::runFor(std::chrono::milliseconds(300));
          GdkPixbuf* now = td::test::grabWindow(window);
          same = samePixels(now, out.picture) ? same + 1 : 0;
          if (out.picture != nullptr) g_object_unref(out.picture);
          out.picture = now;
          return same >= 2;
        },
        std::chrono::seconds(60));
    EXPECT_GE(same, 2) << "the window kept changing";
    out.maps = readFile("/proc/" + std::to_string(pid) + "/maps");
  }
  g_subprocess_send_signal(process, SIGTERM);
  if (!td::test::runUntil([&] { return ended; }, std::chrono::seconds(20))) g_subprocess_force_exit(process);
  td::test::runUntil([&] { return ended; }, std::chrono::seconds(5));
  g_object_unref(process);
  out.log = readFile(log);
  fs::remove_all(home, ec);
  ASSERT_TRUE(shown && window != 0) << argv[0] << " showed no window; its report: " << out.window << "; its log:\n"
                                    << out.log;
}

TEST_F(InstallTest, DesktopEntryStartsTheInstalledProgramToTheSignInScreenTheBuildShows) {
  const std::string entryPath = at("share/applications/" + kAppId + ".desktop");
  g_autoptr(GKeyFile) entry = g_key_file_new();
  GError* error = nullptr;
  ASSERT_TRUE(g_key_file_load_from_file(entry, entryPath.c_str(), G_KEY_FILE_NONE, &error))
      << (error ? error->message : "");
  auto value = [&](const char* key) {
    g_autofree char* v = g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
    return std::string(v != nullptr ? v : "");
  };
  // The desktop matches a window to this entry by its WM_CLASS instance (X11) or app_id (Wayland).
  EXPECT_EQ(value("StartupWMClass"), kAppId);
  EXPECT_TRUE(fs::is_regular_file(at("share/icons/hicolor/256x256/apps/" + value("Icon") + ".png")));
  int argc = 0;
  char** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(value("Exec").c_str(), &argc, &argv, nullptr));
  std::vector<std::string> exec(argv, argv + argc);
  g_strfreev(argv);
  ASSERT_FALSE(exec.empty());
  // Exec names the program by name, found on the session's PATH in the prefix's bin/.
  const std::string path = at("bin") + ":/usr/bin:/bin";
  std::string program;
  for (const std::string& dir : splitPath(path))
    if (program.empty() && g_file_test((dir + "/" + exec[0]).c_str(), G_FILE_TEST_IS_EXECUTABLE))
      program = dir + "/" + exec[0];
  ASSERT_EQ(program, at("bin/tadarima_capture")) << value("Exec");
  exec[0] = program;

  td::fake::FakeService fake;
  td::fake::routes::installDefaults(fake);
  Start installed, built;
  startAndGrab(exec, path, fake.baseUrl(), installed);
  if (HasFatalFailure()) return;
  startAndGrab({TD_LAUNCHER_EXE}, "/usr/bin:/bin", fake.baseUrl(), built);
  if (HasFatalFailure()) return;

  // Shown after its first frame, with the icon from the installed assets.
  EXPECT_TRUE(
      std::regex_search(installed.window, std::regex(R"(title=tadarima_capture size=1280x720 )"
                                                     R"(shown_before_first_frame=0 header_bar=\d icon=256x256)")))
      << installed.window;
  EXPECT_EQ(installed.wmClass, kAppId);
  // The application library loaded and found its fonts.
  for (const char* line : {"[embed]", "[fonts]"})
    EXPECT_EQ(installed.log.find(line), std::string::npos) << installed.log;
  EXPECT_GT(fake.count("GET", "/auth/methods"), 0u) << "the sign-in screen asked for the sign-in methods";
  // Our drawings come rasterised: the SVG library (and its XML parser) stays out of the process.
  ASSERT_FALSE(installed.maps.empty());
  for (const char* library : {"librsvg", "libxml2"})
    EXPECT_EQ(installed.maps.find(library), std::string::npos) << library;

  ASSERT_NE(installed.picture, nullptr);
  EXPECT_GT(colours(installed.picture), 8u) << "an empty window";
  if (!samePixels(installed.picture, built.picture)) {
    const std::string dir = makeTemp("td-install-shots-XXXXXX");
    gdk_pixbuf_save(installed.picture, (dir + "/installed.png").c_str(), "png", nullptr, nullptr);
    if (built.picture != nullptr) gdk_pixbuf_save(built.picture, (dir + "/built.png").c_str(), "png", nullptr, nullptr);
    ADD_FAILURE() << "the installed program draws another first screen than the build's: see " << dir;
  }
}

}  // namespace
