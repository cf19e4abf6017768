// AppImage self-update against fake update tools: shell scripts that log their arguments.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/log.h"
#include "frame/auto_update.h"
#include "support/loop.h"

namespace td {
namespace {

namespace fs = std::filesystem;

// Runs LinuxAutoUpdate::checkInBackground against shell scripts in a temporary directory and
// compares two records: calls.log, where scripts from writeTool append their arguments, and logs_,
// filled through the log sink. PATH and APPDIR steer which script is picked, and APPIMAGE names
// the image handed to it. These variables and the sink belong to the whole process, so the fixture
// sets them before a test and undoes them after it. ToolScript holds a script's exit codes per
// call; its defaults act out a probe that succeeds and a check whose 1 leads on to the overwrite.
struct ToolScript {
  int version = 0;
  int check = 1;
  int overwrite = 0;
  std::string overwriteErr;
};

class AutoUpdateTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/td-update-XXXXXX";
    dir_ = g_mkdtemp(tmpl);
    fs::create_directories(dir_ + "/bin");
    fs::create_directories(dir_ + "/appdir/usr/bin");
    savedPath_ = g_getenv("PATH") ? g_getenv("PATH") : "";
    // Only the temporary bin is searched, so a tool installed on the machine can't be picked up.
    // Scripts must therefore name programs outside the shell by full path, as /bin/rm in the last
    // test.
    g_setenv("PATH", (dir_ + "/bin").c_str(), TRUE);
    g_unsetenv("APPIMAGE");
    g_unsetenv("APPDIR");
    setLogSink([this](const std::string& line) { logs_.push_back(line); });
  }
  void TearDown() override {
    setLogSink(nullptr);
    g_setenv("PATH", savedPath_.c_str(), TRUE);
    g_unsetenv("APPIMAGE");
    g_unsetenv("APPDIR");
    fs::remove_all(dir_);
  }

  // A tool named `tag` in the log, at `path`.
  void writeTool(const std::string& path, const std::string& tag, const ToolScript& s) {
    std::ofstream out(path);
    // The tag, directory and exit codes are filled in now, while $*, $1 and the extract variable
    // are expanded when the script runs. overwriteErr lands between single quotes, so it can't
    // contain one.
    out << "#!/bin/sh\n"
        << "echo \"" << tag << " $* extract=$APPIMAGE_EXTRACT_AND_RUN\" >> '" << dir_ << "/calls.log'\n"
        << "case \"$1\" in\n"
        << "  --version) exit " << s.version << ";;\n"
        << "  --check-for-update) exit " << s.check << ";;\n"
        << "  --overwrite) printf '%s\\n' '" << s.overwriteErr << "' >&2; exit " << s.overwrite << ";;\n"
        << "esac\nexit 9\n";
    // Closed before the script is run: the text must be flushed, and Linux refuses to execute a
    // file still open for writing.
    out.close();
    chmod(path.c_str(), 0755);
  }
  std::string pathTool() const { return dir_ + "/bin/appimageupdatetool"; }
  std::string appdirTool() const { return dir_ + "/appdir/usr/bin/appimageupdatetool"; }

  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::ifstream in(dir_ + "/calls.log");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  void run() { test::await(LinuxAutoUpdate::checkInBackground()); }

  std::string dir_, savedPath_;
  std::vector<std::string> logs_;
};

TEST_F(AutoUpdateTest, WithoutAppImageNoToolRuns) {
  // The default script would log a call if started, so an empty calls.log shows that neither an
  // unset nor an empty APPIMAGE gets that far.
  writeTool(pathTool(), "path", {});
  run();
  g_setenv("APPIMAGE", "", TRUE);
  run();
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(logs_.empty());
}

TEST_F(AutoUpdateTest, Paths) {
  struct Case {
    const char* name;
    std::optional<ToolScript> appdir;  // a tool inside APPDIR (APPDIR is set when present)
    std::optional<ToolScript> onPath;
    std::vector<std::string> calls;  // "<tool> <args>", each with extract=1
    std::vector<std::string> logs;
  };
  const std::string img = "/opt/Tadarima.AppImage";
  // Fields left out keep their defaults: ToolScript{2} fails the probe with 2 but would still
  // answer 1 to a check, so the probe alone explains the fallback.
  const Case cases[] = {
      {"no tool anywhere",
       std::nullopt,
       std::nullopt,
       {},
       {"[linux_update] appimageupdatetool tak ditemukan — lewati"}},
      {"update applied; a probe exiting 1 still selects",
       std::nullopt,
       ToolScript{1, 1, 0},
       {"path --version", "path --check-for-update " + img, "path --overwrite " + img},
       {"[linux_update] AppImage diperbarui — restart untuk memakai versi baru."}},
      {"APPDIR tool wins over the search path",
       ToolScript{0, 0},
       ToolScript{},
       {"appdir --version", "appdir --check-for-update " + img},
       {}},
      {"broken APPDIR tool falls back to the search path",
       ToolScript{2},
       ToolScript{0, 0},
       {"appdir --version", "path --version", "path --check-for-update " + img},
       {}},
      {"check other than 1 never updates",
       std::nullopt,
       ToolScript{0, 2},
       {"path --version", "path --check-for-update " + img},
       {}},
      {"failed update logs the tool's error output",
       std::nullopt,
       ToolScript{0, 1, 3, "disk penuh"},
       {"path --version", "path --check-for-update " + img, "path --overwrite " + img},
       {"[linux_update] gagal memperbarui: disk penuh"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripts append to calls.log, so lines from the previous case would otherwise count towards
    // this one.
    fs::remove(dir_ + "/calls.log");
    fs::remove(pathTool());
    fs::remove(appdirTool());
    logs_.clear();
    g_setenv("APPIMAGE", img.c_str(), TRUE);
    g_unsetenv("APPDIR");
    if (c.appdir) {
      writeTool(appdirTool(), "appdir", *c.appdir);
      g_setenv("APPDIR", (dir_ + "/appdir").c_str(), TRUE);
    }
    if (c.onPath) writeTool(pathTool(), "path", *c.onPath);
    run();
    std::vector<std::string> expected;
    for (const auto& call : c.calls) expected.push_back(call + " extract=1");
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(logs_, c.logs);
  }
}

TEST_F(AutoUpdateTest, ToolThatCannotStartAtCheckIsLoggedAsError) {
  // Probes fine, then disappears before the check is run.
  std::ofstream(pathTool()) << "#!/bin/sh\n/bin/rm -f \"$0\"\nexit 0\n";
  chmod(pathTool().c_str(), 0755);
  g_setenv("APPIMAGE", "/opt/Tadarima.AppImage", TRUE);
  run();
  ASSERT_EQ(logs_.size(), 1u);
  // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(logs_[0].rfind("[linux_update] error: ", 0), 0u) << logs_[0];
}

}  // namespace
}  // namespace td
