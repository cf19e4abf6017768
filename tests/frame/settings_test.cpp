// Settings file: load rules, atomic save, and the alignment socket address.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/paths.h"
#include "frame/settings.h"
#include "net/net.h"
#include "support/loop.h"

namespace td {
namespace {

namespace fs = std::filesystem;

// Runs loading and saving against a new temporary folder for each test and compares both the
// file's text and the values in memory. Settings keeps its values in statics, so SetUp puts them
// back to a known start. TearDown drops the folder override before deleting the folder. The socket
// address test needs no files and stands outside the fixture.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/td-settings-XXXXXX";
    dir_ = g_mkdtemp(tmpl);
    setAppSupportDirectory(dir_ + "/app");  // not created yet: save must make it
    Settings::engine = EngineMode::onDevice;
    Settings::exploreGrid = false;
  }
  void TearDown() override {
    setAppSupportDirectory(std::nullopt);
    fs::remove_all(dir_);
  }
  void writeFile(const std::string& text) {
    fs::create_directories(dir_ + "/app");
    // The stream is a temporary, closed at the end of this statement, so the text is on file
    // before a load reads it.
    std::ofstream(Settings::file(), std::ios::binary) << text;
  }
  std::string readFile() {
    // A file that cannot be opened reads as an empty string, so the comparison in the test is what
    // fails.
    std::ifstream in(Settings::file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

TEST_F(SettingsTest, LoadRules) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    // Each case sets its own starting values because the two keys differ: a missing exploreGrid
    // turns the flag false, while a missing or null engine leaves the engine as it was.
    EngineMode engineBefore;
    bool gridBefore;
    EngineMode engineAfter;
    bool gridAfter;
  };
  // Unknown engine text is passed over and the grid is still read, but an engine of the wrong type
  // stops the load there. With engine 3 and exploreGrid false, a grid that was true therefore
  // stays true.
  const Case cases[] = {
      {"no file keeps defaults", std::nullopt, EngineMode::onDevice, false, EngineMode::onDevice, false},
      {"server, no grid key", R"({"engine":"server"})", EngineMode::onDevice, true, EngineMode::server, false},
      {"other engine text kept, grid true", R"({"engine":"gpu","exploreGrid":true})", EngineMode::server, false,
       EngineMode::server, true},
      {"onDevice back", R"({"engine":"onDevice","exploreGrid":false,"x":1})", EngineMode::server, true,
       EngineMode::onDevice, false},
      {"grid not a boolean is false", R"({"exploreGrid":"true"})", EngineMode::server, true, EngineMode::server, false},
      {"engine number ends before grid", R"({"engine":3,"exploreGrid":false})", EngineMode::server, true,
       EngineMode::server, true},
      {"array changes nothing", R"([{"engine":"server"}])", EngineMode::onDevice, true, EngineMode::onDevice, true},
      {"not JSON changes nothing", "engine=server", EngineMode::onDevice, true, EngineMode::onDevice, true},
      {"null engine leaves it", R"({"engine":null,"exploreGrid":true})", EngineMode::server, false, EngineMode::server,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's file, which the case without a file would otherwise load.
    fs::remove_all(dir_ + "/app");
    if (c.file) writeFile(*c.file);
    Settings::engine = c.engineBefore;
    Settings::exploreGrid = c.gridBefore;
    test::await(Settings::load());
    EXPECT_EQ(Settings::engine, c.engineAfter);
    EXPECT_EQ(Settings::exploreGrid, c.gridAfter);
  }
}

TEST_F(SettingsTest, SaveWritesCompactOrderedFileAndRoundTrips) {
  Settings::engine = EngineMode::server;
  Settings::exploreGrid = true;
  test::await(Settings::save());
  // Compared as exact text, so key order and the lack of spaces are part of the check.
  EXPECT_EQ(readFile(), R"({"engine":"server","exploreGrid":true})");

  // The explorer's switch: the file holds the current engine and the new flag.
  Settings::exploreGrid = false;
  test::await(Settings::save());
  EXPECT_EQ(readFile(), R"({"engine":"server","exploreGrid":false})");

  // Both values are moved away from what the file holds, so a load that did nothing would fail the
  // checks below.
  Settings::engine = EngineMode::onDevice;
  Settings::exploreGrid = true;
  test::await(Settings::load());
  EXPECT_EQ(Settings::engine, EngineMode::server);
  EXPECT_FALSE(Settings::exploreGrid);

  // Nothing but the file itself is left in the folder: the temporary was renamed away.
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir_ + "/app")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsTest, SaveFailureReachesCallerAndLeavesNoTemporary) {
  // A folder standing under the file's name: the final rename fails (also for root).
  fs::create_directories(Settings::file() + "/blocker");
  auto t = Settings::save();
  // The task was made outside the macro, so the exception has to come from awaiting it and not
  // from calling save().
  EXPECT_THROW(test::await(t), Exception);
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir_ + "/app")) names.push_back(e.path().filename());
  // This one name is the blocking folder itself; a temporary left behind would be a second entry.
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

TEST(WsAlignUri, FollowsBaseUrlScheme) {
  struct Case {
    const char* base;
    const char* expected;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8765", "ws://127.0.0.1:8765"},
      {"https://tadarima.example", "wss://tadarima.example"},
  };
  for (const auto& c : cases) {
    setBaseUrl(std::string(c.base));
    EXPECT_EQ(wsAlignUri(), std::string(c.expected) + "/align");
  }
  setBaseUrl(std::nullopt);
  // This text carries the type's name, unlike the bare "server" written to the settings file, so
  // the two are not interchangeable.
  EXPECT_EQ(toString(EngineMode::server), "EngineMode.server");
}

}  // namespace
}  // namespace td
